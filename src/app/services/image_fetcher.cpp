/*
 * Downloads one image's bytes: it refuses an address that isRemoteImageAddress rejects, sends a
 * GET carrying the caller's time-out, deadline and size cap through HttpTransport, and returns the
 * body of a 2xx reply, throwing NetworkError otherwise.
 */
#include "services/image_fetcher.h"

#include "services/http_transport.h"
#include "utils/errors.h"
#include "utils/image_paths.h"

#include <QUrl>

QCoro::Task<QByteArray> fetchImageBytes(QString address, ImageFetchLimits limits)
{
    if (!isRemoteImageAddress(address)) throw NetworkError(QStringLiteral("Alamat gambar harus http atau https"));
    HttpRequest request;
    request.verb = "GET";
    request.url = QUrl(address);
    request.headers = {{"Accept", "image/*"}};
    request.transferTimeout = limits.timeout;
    request.deadline = limits.deadline;
    request.maxReplyBytes = limits.maxBytes;
    request.allowPlainHttp = true;
    const HttpReply reply = co_await HttpTransport::send(std::move(request));
    // Any reply that arrives with a status outside 200 to 299, a 3xx included, throws, and its
    // body is dropped.
    if (reply.statusCode < 200 || reply.statusCode > 299)
        throw NetworkError(QStringLiteral("Gambar tidak dapat diunduh (HTTP %1)").arg(reply.statusCode));
    co_return reply.body;
}
