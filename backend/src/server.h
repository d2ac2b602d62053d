#pragma once

#include "api.h"
#include "database.h"

#include <QAbstractHttpServer>
#include <QString>

#include <memory>

namespace backend {

// The local back end: SQLite behind the endpoint script's paths, on the loopback interface only,
// since the protocol carries no credentials.
class BackendServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    BackendServer(const QString& databaseFile, const QString& uploadsDir, QObject* parent = nullptr);
    ~BackendServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Answers the port, or 0 when it cannot listen.
    quint16 start(quint16 port);
    quint16 port() const { return _port; }
    Database& database() { return *_db; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::unique_ptr<Database> _db;
    std::unique_ptr<Api> _api;
    quint16 _port = 0;
};

} // namespace backend
