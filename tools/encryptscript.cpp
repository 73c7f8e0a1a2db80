// Build-time tool: enciphers a plain SQL script into the patch format the program reads back.
#include "constants.h"
#include "passphrasecipher.h"

#include <QString>

#include <exception>
#include <iostream>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: encryptscript <script.sql> <script.patch>\n";
        return 2;
    }
    try {
        encryptFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        std::cerr << "encryptscript: " << argv[1] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
