/*
 * Decides whether a request address may be used: https goes to any host, while plain http goes
 * only to a loopback host unless the caller allows it. refuseUnsafeAddress applies these checks
 * and throws NetworkError, marked as not sent, on refusal.
 */
#include "modules/network/safe_address.h"

#include "utils/errors.h"

#include <QHostAddress>

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    // setAddress succeeds only for an IPv4 or IPv6 literal, so any other name, such as
    // "printer.local", gives false here.
    return address.setAddress(host) && address.isLoopback();
}

bool isSafeAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

void refuseUnsafeAddress(const QUrl& url, bool allowPlainHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        throw NetworkError(QStringLiteral("Alamat server tidak valid"), NetworkError::Reach::NotSent);
    if (allowPlainHttp && url.scheme().toLower() == QLatin1String("http")) return;
    if (!isSafeAddress(url))
        throw NetworkError(QStringLiteral("Alamat server harus memakai https"), NetworkError::Reach::NotSent);
}
