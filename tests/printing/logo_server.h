/*
 * Serves canned HTTP replies on loopback for tests. The constructor starts listening. Each
 * accepted socket's bytes are buffered until the headers end. The request path then picks a reply
 * from answers and is counted in hits. Tests fill answers before any client connects, and build
 * request addresses with url().
 */
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

// A web server on a free loopback port that answers fixed bodies by path and counts requests;
// enough to exercise the logo download and its cache.
class LogoServer : public QTcpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    QMap<QString, Answer> answers;
    QMap<QString, int> hits;

    LogoServer()
    {
        // Port 0 asks the system for any free port, which url() later reads back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every queued connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _answer(socket); });
                // The socket is also the context of its readyRead lambda, so the lambda is dropped
                // when the socket deletes itself after closing.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

private:
    void _answer(QTcpSocket* socket)
    {
        // Bytes can arrive in pieces, so they gather per socket until the blank line that ends the
        // headers appears.
        QByteArray& pending = _pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n")) return;
        // The request line reads method, path, version, so element 1 is the path; value(1) gives
        // an empty path on a short line.
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        _pending.remove(socket);
        const QString path = requestLine.value(1);
        hits[path] += 1;
        // An unknown path gets 404 with a short body, which lets tests provoke a failed download.
        const Answer answer = answers.value(path, Answer{404, "not found"});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                           + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QMap<QTcpSocket*, QByteArray> _pending;
};
