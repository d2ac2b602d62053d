#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// A failure the back end or the back-end client reports: the envelope's message, "API error 500",
// "Response bukan JSON: 500", an upload's "URL foto tidak diterima". Screens show it as
// "Exception: " followed by the message.
class ApiException : public std::runtime_error {
public:
    explicit ApiException(const QString& message, int statusCode = 0)
        : std::runtime_error(message.toStdString()), _statusCode(statusCode)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    // The HTTP status of the reply that said so; 0 when the failure came from no reply.
    int statusCode() const { return _statusCode; }

private:
    int _statusCode;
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
    enum class Reach {
        Unclear, // the request may have reached the server and been applied (reset, time-out)
        NotSent, // it certainly never reached it (no network module, a refused address or connection)
    };
    explicit NetworkError(const QString& message, Reach reach = Reach::Unclear)
        : std::runtime_error(message.toStdString()), _reach(reach)
    {
    }
    bool maybeApplied() const { return _reach == Reach::Unclear; }

private:
    Reach _reach;
};

// The text a screen puts after its own prefix ("Error: ", "Gagal: ").
inline QString errorText(const std::exception& error)
{
    if (const auto* api = dynamic_cast<const ApiException*>(&error))
        return QStringLiteral("Exception: ") + api->message();
    return QString::fromStdString(error.what());
}
