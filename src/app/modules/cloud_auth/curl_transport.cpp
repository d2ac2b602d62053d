// The cloud_auth module's transfers: the sign-in service's requests over libcurl.
#include "services/auth/cloud_auth_module.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

// A reply larger than this is not the service's; the transfer is cut off instead of filling memory.
constexpr size_t maxReplyBytes = 1024 * 1024;

size_t appendReply(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    if (body->size() + bytes > maxReplyBytes) return 0; // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

// Why a transfer got no answer, in the causes the back end's failures are told by too.
NetworkCause causeOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return NetworkCause::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return NetworkCause::NoAnswer;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return NetworkCause::Interrupted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return NetworkCause::Insecure;
    default: return NetworkCause::Other;
    }
}

class CurlTransport final : public AuthTransport {
public:
    AuthTransferResult perform(AuthTransfer transfer) override
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        AuthTransferResult result;
        CURL* curl = curl_easy_init();
        if (!curl) return result;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Content-Type: " + transfer.contentType).c_str());
        headers = curl_slist_append(headers, "Accept: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, transfer.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl has: gzip through zlib
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer.timeoutMs);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(transfer.timeoutMs, 10000L));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tavelo");
        if (transfer.direct) curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
        const CURLcode performed = curl_easy_perform(curl);
        result.answered = performed == CURLE_OK;
        if (!result.answered) result.cause = causeOf(performed);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // The request carried a password or a token: do not leave it lying in freed memory.
        std::fill(transfer.body.begin(), transfer.body.end(), '\0');
        return result;
    }
};

} // namespace

TAVELO_MODULE_EXPORT AuthTransport* tavelo_auth_transport()
{
    static CurlTransport transport;
    return &transport;
}
