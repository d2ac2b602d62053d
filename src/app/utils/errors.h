#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// A failure the back end or the back-end client reports: the envelope's message, "API error 500",
// "Response bukan JSON: 500", an upload's "URL foto tidak diterima". Screens show it as
// "Exception: " followed by the message.
class ApiException : public std::runtime_error {
public:
    explicit ApiException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A value of the wrong shape: a list where an object was due, an id that is not an integer,
// a record field of the wrong type. Shown with its own text.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

// A transport failure: no HTTP status came back (refused, reset, name lookup, time-out).
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text a screen puts after its own prefix ("Error: ", "Gagal: ").
inline QString errorText(const std::exception& error)
{
    if (const auto* api = dynamic_cast<const ApiException*>(&error))
        return QStringLiteral("Exception: ") + api->message();
    return QString::fromStdString(error.what());
}
