#pragma once

#include <cryptopp/cryptlib.h>

#include <string>

// A file the passphrase cipher could not read or write, with the system's error number (errno) taken
// where it failed; 0 when the system gave none. Any other failure of the cipher is the data's own.
class FileAccessError : public CryptoPP::Exception {
public:
    enum Side { Reading, Writing };

    FileAccessError(Side side, const std::string& message, int systemError);

    Side side() const;
    int systemError() const;

private:
    Side m_side;
    int m_systemError;
};
