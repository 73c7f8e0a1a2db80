// Prints its arguments, each followed by a zero byte, then "PGPASSWORD=" and that variable when it is
// set, then whatever arrives on its standard input.
#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString& argument : arguments)
        out.write(argument.toUtf8() + '\0');
    if (qEnvironmentVariableIsSet("PGPASSWORD"))
        out.write("PGPASSWORD=" + qgetenv("PGPASSWORD") + '\0');
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        out.write(in.readAll());
    return 0;
}
