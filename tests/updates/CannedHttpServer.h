/*
 * Serves fixed HTTP responses over a real loopback socket, so that network code can be tested
 * without an outside server. Tests register raw bytes per path, build addresses with url(), and
 * read back which paths were asked for. Connections are taken in accept() and their bytes go to
 * serve(), which cuts requests out of a buffer per connection. Everything runs on the event loop
 * of the owning thread, so a test must keep that loop turning to get an answer.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <vector>

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path with canned bytes.
// Paths without an answer get a 404; an answer marked `hang` never comes.
class CannedHttpServer : public QObject {
public:
    struct Answer {
        QByteArray raw; // the whole response, status line included
        bool hang = false;
    };

    CannedHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        // Port 0 lets the system choose a free port, so tests can run side by side. The outcome is
        // kept for isListening(), since a constructor cannot return it.
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_listening; }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // The length is computed from the body. Each extra header must bring its own "\r\n", because
    // the blank line that ends the header block follows directly.
    static QByteArray response(int status, const QByteArray& body,
                               const QByteArray& contentType = "application/json",
                               const QByteArray& extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " Canned\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
               "\r\n" + body;
    }
    static QByteArray redirect(const QByteArray& location)
    {
        return response(302, {}, "text/plain", "Location: " + location + "\r\n");
    }
    // A body without a declared length, ended by closing the connection.
    static QByteArray undeclaredLength(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
               body;
    }

    // Replaces whatever the path had before, including a hang, so a test can change the answer
    // between two requests.
    void answer(const QString& path, const QByteArray& raw) { m_answers[path] = Answer{raw}; }
    void hang(const QString& path) { m_answers[path] = Answer{{}, true}; }

    // Paths requested so far, in order.
    const std::vector<QString>& requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // A request may arrive in several pieces, so each connection keeps its unread bytes
            // between readyRead signals.
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket, buffer] { serve(socket, *buffer); });
        }
    }

    // Answers every complete request in `buffer`; connections stay open between requests
    // unless an answer says otherwise.
    void serve(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        // One read may bring several requests, so the loop goes on until no complete header block
        // is left.
        for (;;) {
            // A request counts as complete at the blank line; bodies are not read, so this suits
            // requests without one, such as GET.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splits a line such as "GET /feed.json HTTP/1.1" at its spaces, and the second part
            // is the path. A line without one gives an empty path.
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            const QString path =
                requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            buffer.remove(0, end + 4);
            // Noted before the hang check, so that a test can wait for a request to arrive even
            // when it will never be answered.
            m_requests.push_back(path);
            const auto it = m_answers.constFind(path);
            const QByteArray raw =
                it == m_answers.constEnd() ? response(404, "not here", "text/plain") : it->raw;
            if (it != m_answers.constEnd() && it->hang)
                return;
            socket->write(raw);
            // Matches the exact header line that undeclaredLength() writes. Closing is what tells
            // the client that such a body has ended; pending bytes are still sent first.
            if (raw.contains("\r\nConnection: close\r\n")) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
    bool m_listening = false;
    QMap<QString, Answer> m_answers;
    std::vector<QString> m_requests;
};
