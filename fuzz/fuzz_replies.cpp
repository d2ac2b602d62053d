// A reply body from the back end, read as the client reads it: the envelope, then its data by
// every operation kind and every record reader.
#include "../tests/services/api_service_peer.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

// Runs one reader and swallows only the two exception types a malformed reply is allowed to raise;
// any other exception escapes the fuzz entry and counts as a failure.
template <typename Read>
void tolerate(Read read)
{
    try {
        read();
    } catch (const ApiException&) {
    } catch (const FormatError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(bytes), qsizetype(size));
    Json data;
    try {
        // The status and content type are fixed as a success, so only the body decides whether the
        // envelope is accepted; a rejected envelope ends this input.
        data = ApiServicePeer::unwrap(HttpReply{200, "application/json", body});
    } catch (const ApiException&) {
        return 0;
    }
    // Every reader sees the same data whether or not an earlier one threw, since each call has its
    // own tolerate, so one input exercises them all.
    tolerate([&] { ApiServicePeer::recordList<Branch>(data); });
    tolerate([&] { ApiServicePeer::recordList<Customer>(data); });
    tolerate([&] { ApiServicePeer::recordList<Employee>(data); });
    tolerate([&] { ApiServicePeer::recordList<Ingredient>(data); });
    tolerate([&] { ApiServicePeer::recordList<MenuItem>(data); });
    tolerate([&] { ApiServicePeer::recordList<Recipe>(data); });
    tolerate([&] { ApiServicePeer::recordList<Role>(data); });
    tolerate([&] { ApiServicePeer::recordList<TransactionItem>(data); });
    tolerate([&] { ApiServicePeer::oneRecord<TaxSettings>(data); });
    tolerate([&] { ApiServicePeer::oneRecord<User>(data); });
    tolerate([&] { ApiServicePeer::oneRecord<Transaction>(data); });
    tolerate([&] { readTransactionRows(data); });
    tolerate([&] { readTransactionItems(data); });
    tolerate([&] { ApiServicePeer::mapList(data); });
    tolerate([&] { ApiServicePeer::createdId(data); });
    tolerate([&] { ApiServicePeer::rowsAffected(data); });
    return 0;
}
