// The yardstick for the server's benchmarks: a bare Qt HttpServer answering "Hello world",
// built with the same compiler and flags. Prints "listening on http://127.0.0.1:PORT/".
#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QHttpServer server;
    server.route("/", [] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("Hello world"));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        return 1;
    std::printf("listening on http://127.0.0.1:%u/\n", unsigned(port));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
