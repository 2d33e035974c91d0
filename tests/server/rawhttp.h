#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpSocket>
#include <QTest>

#include <optional>

// HTTP/1.1 on a bare socket, for what no well-behaved client sends: exact bytes in, the answer's
// status, headers and body out, and whether the server closed the connection.
struct RawAnswer {
    int status = 0;                        // 0: no answer
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray extra; // bytes after the body the Content-Length announced
    bool closed = false;
};

// Parses one answer from `data`, if a whole one is there. An answer to HEAD has no body, whatever
// its Content-Length says.
inline std::optional<RawAnswer> parseAnswer(const QByteArray& data, bool toHead = false) {
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    RawAnswer answer;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    answer.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = toHead ? 0 : answer.headers.value("content-length", "0").toLongLong();
    if (data.size() < end + 4 + length)
        return std::nullopt;
    answer.body = data.mid(end + 4, length);
    answer.extra = data.mid(end + 4 + length);
    return answer;
}

// Connects, sends `bytes`, and reads until one whole answer has come (then `settleMs` more, to
// catch bytes that should not be there) or the connection closes or `timeoutMs` passes.
inline RawAnswer exchange(quint16 port, const QByteArray& bytes, int timeoutMs = 10000, int settleMs = 0) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawAnswer answer;
    if (!socket.waitForConnected(timeoutMs))
        return answer;
    socket.write(bytes);
    const bool toHead = bytes.startsWith("HEAD ");
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    std::optional<RawAnswer> parsed;
    while (timer.elapsed() < timeoutMs) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            answer.closed = true;
            break;
        }
        socket.waitForReadyRead(50);
        data += socket.readAll();
        if (!parsed && (parsed = parseAnswer(data, toHead)) && settleMs == 0)
            break;
        if (parsed && timer.elapsed() > settleMs)
            break;
    }
    if (const auto whole = parseAnswer(data, toHead)) {
        const bool closed = answer.closed;
        answer = *whole;
        answer.closed = closed;
    }
    return answer;
}
