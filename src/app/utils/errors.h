#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// A failure the back end or the back-end client reports: the envelope's message, or when the back
// end sent none what its answer was ("Server sedang sibuk, coba lagi nanti (HTTP 503)",
// see httpFailureText), an upload's "URL foto tidak diterima". Screens show the message as it is.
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
// a record field of the wrong type. Its text is the developer's detail: screens show it after
// "Data tidak sesuai format" (errorText).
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

// Why a request got no answer at all. Each cause has one wording wherever it is told: the back end,
// the sign-in service, an image download.
enum class NetworkCause {
    Unreachable, // refused, unknown host, no route
    Interrupted, // the connection closed or broke before the answer
    NoAnswer,    // silence until the time-out
    Insecure,    // TLS failed, or a redirect to an address that is not allowed
    Offline,     // the machine has no network
    ProxyLogin,  // a proxy wants credentials
    Other,
};
// "Server tidak dapat dihubungi"; the technical detail goes to the log, never to the user.
QString networkCauseText(NetworkCause cause);

// What a failed answer means when the back end said no more than its HTTP status: busy, server
// error, time-out, refused..., with the status for whoever reports it ("... (HTTP 503)").
QString httpFailureText(int status);

// An answer that is not the back end's JSON envelope (a proxy's page, a cut-off body). A failure
// status says more than the body does: it is told as httpFailureText.
QString unreadableAnswerText(int status);

// The text a screen shows for a failure, alone or after what failed ("Gagal memuat cabang: "), in
// Indonesian: the back end's own message when it sent one, otherwise the kind of failure.
QString errorText(const std::exception& error);
