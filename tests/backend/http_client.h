#pragma once

// Real HTTP against the running back end, as the client sends it: JSON headers on every request.

#include "support/await.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace test {

using Json = nlohmann::ordered_json;

struct HttpResult {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    Json json; // the parsed body, or discarded when it is not JSON
    QList<QPair<QByteArray, QByteArray>> headers{};

    bool success() const { return json.is_object() && json.value("success", Json(false)) == true; }
    const Json& data() const { return json.at("data"); }
    std::string message() const { return json.is_object() ? json.value("message", std::string()) : std::string(); }
    // The first header of that name (in any case); none as an empty text.
    QByteArray header(const char* name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

inline QCoro::Task<HttpResult> sendRequest(std::shared_ptr<QNetworkAccessManager> manager, QByteArray method, QUrl url,
                                           QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = body.isNull() ? manager->sendCustomRequest(request, method)
                                         : manager->sendCustomRequest(request, method, body);
    co_await reply;
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    result.json = Json::parse(result.body.constData(), result.body.constData() + result.body.size(), nullptr, false);
    reply->deleteLater();
    co_return result;
}

class HttpClient {
public:
    explicit HttpClient(QString base) : _base(std::move(base)), _manager(std::make_shared<QNetworkAccessManager>()) {}

    // query: already form-encoded, without "?".
    QUrl url(const QString& path, const QString& query = {}) const
    {
        QUrl address(_base + QLatin1Char('/') + path);
        if (!query.isEmpty()) address.setQuery(query, QUrl::StrictMode);
        return address;
    }

    QCoro::Task<HttpResult> start(QByteArray method, QString path, QString query = {}, Json body = nullptr)
    {
        return sendRequest(_manager, method, url(path, query),
                           body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    }

    HttpResult get(const QString& path, const QString& query = {}) { return await(start("GET", path, query)); }
    HttpResult del(const QString& path, const QString& query = {}) { return await(start("DELETE", path, query)); }
    HttpResult post(const QString& path, const Json& body) { return await(start("POST", path, {}, body)); }
    HttpResult put(const QString& path, const Json& body) { return await(start("PUT", path, {}, body)); }
    // A POST with headers of its own besides the JSON ones.
    HttpResult post(const QString& path, const Json& body, QList<QPair<QByteArray, QByteArray>> headers)
    {
        return await(
            sendRequest(_manager, "POST", url(path), QByteArray::fromStdString(body.dump()), std::move(headers)));
    }
    HttpResult raw(const QByteArray& method, const QString& path, const QByteArray& body)
    {
        return await(sendRequest(_manager, method, url(path), body));
    }

    std::shared_ptr<QNetworkAccessManager> manager() const { return _manager; }

private:
    QString _base;
    std::shared_ptr<QNetworkAccessManager> _manager;
};

} // namespace test
