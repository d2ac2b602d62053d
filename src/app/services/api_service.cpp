// The request layer of ApiService: addresses, headers, the four verbs and the envelope, plus the
// readers of each operation kind and the image upload.
#include "services/api_service.h"

#include "services/api_config.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cmath>

namespace {

// Both JSON writers turn NaN and infinity into null silently; a price of null would be stored.
void requireFiniteNumbers(const Json& value)
{
    // Only floating-point values can be NaN or infinity, so integers, strings and booleans pass
    // without a test.
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw FormatError("a number in the request is not finite (NaN or infinity); nothing was sent");
    // Objects and arrays are walked recursively. A non-finite number at any depth, such as a
    // line's price inside a sale, stops the whole request before any byte is encoded.
    if (value.is_structured())
        for (const Json& element : value) requireFiniteNumbers(element);
}

// The numbers are checked first because dump() would write them as null. dump() throws on a string
// that is not valid UTF-8, and that becomes a FormatError, so a body is either complete or never
// built.
QByteArray encodeBody(const Json& body)
{
    requireFiniteNumbers(body);
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const Json::exception&) {
        throw FormatError("the request body holds text that is not UTF-8; nothing was sent");
    }
}

// The header's media type and its charset parameter, if one was named. A charset that was not
// named stays empty, which utf8Body tells apart from a named one.
struct MediaType {
    QByteArray type; // lower case, without parameters
    std::optional<QByteArray> charset;
};

// Splits on ';'. The first part is the type, and later parts are searched for "charset" in any
// case. For example, 'Application/JSON; Charset="utf-8"' gives type "application/json" and charset
// "utf-8". When charset appears twice, the last one wins.
MediaType parseContentType(const QByteArray& header)
{
    MediaType media;
    const QList<QByteArray> parts = header.split(';');
    media.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // Only a pair of enclosing quotes is stripped. A value that is a single '"' is kept as it
        // is.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        media.charset = value;
    }
    return media;
}

// The body as UTF-8 by the reply's character set: a JSON reply without one is UTF-8, anything
// else without one (or with one we do not know) is Latin-1. UTF-8 is passed on as it came (the
// JSON reader checks it); none when other bytes do not decode.
std::optional<QByteArray> utf8Body(const HttpReply& reply)
{
    const MediaType media = parseContentType(reply.contentType);
    std::optional<QStringConverter::Encoding> encoding;
    // A named charset wins even on a JSON reply. A name Qt does not know gives no encoding, which
    // falls back to Latin-1 below.
    if (media.charset) encoding = QStringConverter::encodingForName(media.charset->constData());
    else if (media.type == "application/json") encoding = QStringConverter::Utf8;
    // No validation happens here. Any other encoding is re-encoded: for example, a Latin-1 byte
    // 0xE9 becomes the two UTF-8 bytes C3 A9.
    if (encoding == QStringConverter::Utf8) return reply.body;
    QStringDecoder decoder(encoding.value_or(QStringConverter::Latin1));
    const QString text = decoder.decode(reply.body);
    // Latin-1 maps every byte, so only a named multi-byte charset can fail to decode. That failure
    // makes the caller treat the body as unreadable.
    if (decoder.hasError()) return std::nullopt;
    return text.toUtf8();
}

// The value of the reply's first header of that name (in any case), or an empty text.
QByteArray replyHeader(const HttpReply& reply, const char* name)
{
    // The first match wins. A missing header and an empty one both give empty text, so comparing
    // the result against a non-empty key fails in both cases.
    for (const auto& [header, value] : reply.headers)
        if (header.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

// A view without a copy: it is valid only while `bytes` lives. The callers pass a local that
// outlives the parse.
std::string_view textOf(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A string message yields its content without quotes. Any other value yields its JSON text, so a
// message of 42 reads "42".
QString jsonText(const Json& value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

SaleStoredButUnreadable::SaleStoredButUnreadable(std::optional<int> storedId)
    : StoredButUnreadable(storedId ? QStringLiteral("Transaksi #%1 sudah tersimpan, tetapi jawaban server tidak "
                                                    "terbaca. Jangan simpan ulang transaksi ini.")
                                         .arg(*storedId)
                                   : QStringLiteral("Transaksi sudah tersimpan, tetapi jawaban server tidak "
                                                    "terbaca. Jangan simpan ulang transaksi ini.")),
      _storedId(storedId)
{
}

TransferStoredButUnreadable::TransferStoredButUnreadable()
    : StoredButUnreadable(QStringLiteral("Transfer sudah tersimpan, tetapi jawaban server tidak terbaca. "
                                         "Jangan kirim ulang transfer ini."))
{
}

// ---- Request layer ----------------------------------------------------------------------------

QUrl ApiService::_uri(const QString& path, const QueryPairs& query)
{
    // The base address has no trailing slash, so the path "customers/7" becomes base +
    // "/customers/7".
    QUrl url(apiBaseAddress() + QLatin1Char('/') + path);
    if (!query.empty()) url.setQuery(QString::fromLatin1(formEncodeQuery(query)), QUrl::StrictMode);
    return url;
}

QList<QPair<QByteArray, QByteArray>> ApiService::_headers()
{
    // Every request carries both headers, GETs and DELETEs without a body included.
    return {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
}

HttpRequest ApiService::_request(QByteArray verb, QUrl url, std::optional<Json> body)
{
    HttpRequest request;
    request.verb = std::move(verb);
    request.url = std::move(url);
    request.headers = _headers();
    if (body) request.body = encodeBody(*body);
    // Every verb except GET and HEAD is flagged sendOnce, PUT and DELETE included.
    request.sendOnce = request.verb != "GET" && request.verb != "HEAD";
    // The limits are read when each request is built, so a setter affects only later requests.
    request.transferTimeout = apiTransferTimeout();
    request.deadline = apiRequestDeadline();
    request.maxReplyBytes = apiMaxReplyBytes();
    return request;
}

QCoro::Task<Json> ApiService::_send(QByteArray verb, QUrl url, std::optional<Json> body)
{
    HttpRequest request = _request(std::move(verb), std::move(url), std::move(body));
    // The reply's status is not checked here: _unwrap decides success from the envelope alone.
    const HttpReply reply = co_await HttpTransport::send(std::move(request));
    co_return _unwrap(reply);
}

QCoro::Task<Json> ApiService::_get(QString path, QueryPairs query)
{
    QUrl url = _uri(path, query);
    co_return co_await _send(QByteArrayLiteral("GET"), std::move(url), std::nullopt);
}

QCoro::Task<Json> ApiService::_post(QString path, Json body)
{
    QUrl url = _uri(path);
    co_return co_await _send(QByteArrayLiteral("POST"), std::move(url), std::move(body));
}

QCoro::Task<KeyedAnswer<Json>> ApiService::_postOnce(QString path, Json body, QString idempotencyKey)
{
    KeyedRequest request{QByteArrayLiteral("POST"), std::move(path), std::move(body)};
    co_return co_await sendKeyed(std::move(request), std::move(idempotencyKey));
}

QCoro::Task<KeyedAnswer<Json>> ApiService::sendKeyed(KeyedRequest keyed, QString idempotencyKey)
{
    HttpRequest request = _request(keyed.verb, _uri(keyed.path), std::move(keyed.body));
    // Keys from newIdempotencyKey are hex digits, so Latin-1 keeps them unchanged.
    const QByteArray key = idempotencyKey.toLatin1();
    // An empty key sends no header, and nothing about the back end's habit is noted below.
    if (!key.isEmpty()) request.headers.append({QByteArrayLiteral("Idempotency-Key"), key});
    const HttpReply reply = co_await HttpTransport::send(std::move(request));
    // A refusal (thrown here) keeps nothing under the key and need not echo it; a stored write that
    // does not echo it is from a back end that ignores keys.
    KeyedAnswer<Json> answer{_unwrap(reply)};
    // The echo must equal the sent key byte for byte.
    const bool echoed = !key.isEmpty() && replyHeader(reply, "Idempotency-Key") == key;
    // This is reached only when _unwrap did not throw, so the habit is learned from accepted
    // writes alone.
    if (!key.isEmpty()) noteApiKeyHabit(echoed ? KeyHabit::Honours : KeyHabit::Ignores);
    // A replay counts only with the echo present. The header is trimmed and lower-cased, so "True"
    // counts but "1" does not.
    answer.replayed = echoed && replyHeader(reply, "Idempotent-Replayed").trimmed().toLower() == "true";
    answer.keyEchoed = echoed;
    co_return answer;
}

QCoro::Task<std::optional<KeptUnderKey>> ApiService::settleIdempotencyKey(QString key)
{
    // The key travels in the body. The request itself carries no Idempotency-Key header; the
    // answer's echo is what shows that the back end keeps keys.
    Json body = Json::object();
    body["key"] = key.toStdString();
    const HttpReply reply = co_await HttpTransport::send(
        _request(QByteArrayLiteral("POST"), _uri(QStringLiteral("settle_idempotency_key")), std::move(body)));
    // Only a back end that keeps keys answers about one, and says so by echoing it. Without the
    // echo, an answer that is not a passing trouble (a time-out, too many requests, a server
    // error) means that it does not offer the question.
    if (replyHeader(reply, "Idempotency-Key") != key.toLatin1()) {
        const int status = reply.statusCode;
        // For example, a 404 without the echo notes Ignores and answers none, while a 503 throws
        // because the back end may simply be busy.
        const bool passing = status == 408 || status == 429 || status >= 500 || status < 200;
        if (!passing) {
            noteApiKeyHabit(KeyHabit::Ignores);
            co_return std::nullopt;
        }
        // Called for its throw. A readable envelope with success false throws the back end's
        // message, and an unreadable one throws its own text. Only when the envelope claims
        // success does the status text below apply.
        _unwrap(reply); // the back end's own message
        throw ApiException(httpFailureText(status), status);
    }
    noteApiKeyHabit(KeyHabit::Honours);
    const Json data = _unwrap(reply);
    requireObject(data, "data");
    const QString state = requiredField(data, "state", readString);
    KeptUnderKey kept;
    // The offset runs from local UTC to the server's time. For example, local 12:00:00 and Date
    // 12:00:30 give 30. This offset is kept only in the result, not passed to noteApiServerClock.
    if (const QByteArray date = replyHeader(reply, "Date"); !date.isEmpty())
        if (const std::optional<QDateTime> serverNow = httpDate(date))
            kept.serverClockOffset = QDateTime::currentDateTimeUtc().secsTo(*serverNow);
    // A "void" answer returns stored false, together with any clock offset already read.
    if (state == QLatin1String("void")) co_return kept;
    if (state != QLatin1String("stored")) throw FormatError("state must be \"stored\" or \"void\"");
    kept.stored = true;
    kept.status = requiredField(data, "status", readStrictInt);
    // Without an "answer" field, kept.answer stays a JSON null.
    const Json* answer = fieldValue(data, "answer");
    if (answer) kept.answer = *answer;
    co_return kept;
}

QString ApiService::newIdempotencyKey()
{
    // Four 32-bit words make 16 bytes, which toHex turns into 32 lower-case hex digits drawn from
    // the system generator.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

QCoro::Task<Json> ApiService::_put(QString path, Json body)
{
    QUrl url = _uri(path);
    co_return co_await _send(QByteArrayLiteral("PUT"), std::move(url), std::move(body));
}

QCoro::Task<Json> ApiService::_delete(QString path, QueryPairs query)
{
    QUrl url = _uri(path, query);
    co_return co_await _send(QByteArrayLiteral("DELETE"), std::move(url), std::nullopt);
}

Json ApiService::_unwrap(const HttpReply& reply)
{
    // The envelope starts as discarded, so a body that does not decode reaches _envelopeData's
    // unreadable-answer branch, exactly like a body that does not parse.
    Json envelope = Json::value_t::discarded;
    if (const auto text = utf8Body(reply)) envelope = parseJsonWithinDepth(textOf(*text));
    return _envelopeData(std::move(envelope), reply.statusCode);
}

std::vector<Transaction> ApiService::readTransactionReply(const HttpReply& reply, std::size_t rowLimit)
{
    TransactionRowReader rows(rowLimit);
    EnvelopeWithRows read;
    read.envelope = Json::value_t::discarded;
    // The row reader reads the envelope and the rows in one pass over the bytes. When data was a
    // list, the rows are already records, cut at rowLimit by the reader.
    if (const auto text = utf8Body(reply)) read = rows.parseReply(textOf(*text));
    const Json data = _envelopeData(std::move(read.envelope), reply.statusCode);
    if (read.dataIsList) return rows.takeRows();
    // This covers data that is not a list, with the same cut applied afterwards.
    std::vector<Transaction> records = readTransactionRows(data);
    if (records.size() > rowLimit) records.resize(rowLimit);
    return records;
}

Json ApiService::_envelopeData(Json envelope, int statusCode)
{
    // A reply that is not a JSON object, such as an HTML error page or a bare array, is reported
    // by its status as unreadable.
    if (envelope.is_discarded() || !envelope.is_object())
        throw ApiException(unreadableAnswerText(statusCode), statusCode);

    // Only the boolean true succeeds; 1 and "true" do not.
    const auto success = envelope.find("success");
    if (success != envelope.end() && success->is_boolean() && success->get<bool>()) {
        const auto data = envelope.find("data");
        // A success without "data" answers JSON null. The readers treat null as empty or absent.
        return data == envelope.end() ? Json() : std::move(*data);
    }
    // The back end's own words when it gave some, else what its status says.
    const auto message = envelope.find("message");
    // A null, missing or whitespace-only message falls back to the status text. For example,
    // {"success":false} with status 500 throws the failure text for 500.
    const QString text = message == envelope.end() || message->is_null() ? QString() : jsonText(*message);
    throw ApiException(text.trimmed().isEmpty() ? httpFailureText(statusCode) : text, statusCode);
}

QString ApiService::_recordPath(const char* resource, int id)
{
    return QLatin1String(resource) + QLatin1Char('/') + QString::number(id);
}

int ApiService::_storedId(const std::optional<int>& id, const char* what)
{
    // For example, what = "customer" gives "customer has no id yet; store it before updating".
    if (!id) throw FormatError(std::string(what) + " has no id yet; store it before updating");
    return *id;
}

QueryPairs ApiService::_userQuery(int userId)
{
    return {{QStringLiteral("user_id"), QString::number(userId)}};
}

// ---- Kinds ------------------------------------------------------------------------------------

std::vector<Json> ApiService::_mapList(const Json& data)
{
    std::vector<Json> maps;
    // A null data is an empty list. Any other non-array throws, and each row must be an object.
    if (data.is_null()) return maps;
    if (!data.is_array()) throw FormatError("data must be a list");
    maps.reserve(data.size());
    for (const Json& row : data) {
        requireObject(row, "a row");
        maps.push_back(row);
    }
    return maps;
}

int ApiService::_createdId(const Json& data)
{
    requireObject(data, "data");
    return requiredField(data, "id", readStrictInt);
}

int ApiService::_rowsAffected(const Json& data)
{
    // A null data, or a missing "rows_affected", counts as one row. A present value must be a
    // strict integer.
    if (data.is_null()) return 1;
    requireObject(data, "data");
    return optionalField(data, "rows_affected", readStrictInt).value_or(1);
}

QCoro::Task<int> ApiService::_createRow(const char* resource, Json data)
{
    const Json created = co_await _post(QString::fromLatin1(resource), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::_updateRow(const char* resource, int id, Json data)
{
    const Json result = co_await _put(_recordPath(resource, id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::_deleteRow(const char* resource, int id)
{
    const Json result = co_await _delete(_recordPath(resource, id));
    co_return _rowsAffected(result);
}

// ---- Image upload -----------------------------------------------------------------------------

QCoro::Task<QString> ApiService::_uploadImage(QString base64Image, int userId, QString type, QString missingUrlMessage)
{
    Json body = Json::object();
    body["user_id"] = userId;
    body["image_base64"] = base64Image.toStdString();
    body["type"] = type.toStdString();
    const Json data = co_await _post(QStringLiteral("upload_image"), std::move(body));
    // The missing-URL message is thrown in three cases: null data, no "url" field, and an empty
    // address. Each such ApiException carries no status.
    if (data.is_null()) throw ApiException(missingUrlMessage);
    requireObject(data, "data");
    const Json* url = fieldValue(data, "url");
    if (!url) throw ApiException(missingUrlMessage);
    const QString address = readString(*url, "url");
    if (address.isEmpty()) throw ApiException(missingUrlMessage);
    co_return address;
}

// The three uploaders differ only in the "type" sent and in the message shown when no URL comes
// back.
QCoro::Task<QString> ApiService::uploadProfileImage(QString base64Image, int userId)
{
    return _uploadImage(std::move(base64Image), userId, QStringLiteral("profile"),
                        QStringLiteral("URL foto tidak diterima"));
}

QCoro::Task<QString> ApiService::uploadLogoImage(QString base64Image, int userId)
{
    return _uploadImage(std::move(base64Image), userId, QStringLiteral("logo"),
                        QStringLiteral("URL logo tidak diterima"));
}

QCoro::Task<QString> ApiService::uploadMenuImage(QString base64Image, int userId)
{
    return _uploadImage(std::move(base64Image), userId, QStringLiteral("menu"),
                        QStringLiteral("URL foto menu tidak diterima"));
}
