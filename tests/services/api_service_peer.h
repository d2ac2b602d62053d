/*
 * Lets tests reach ApiService's underscore-prefixed request helpers through static forwarders.
 * Reply unwrapping, URL and header building, and record, list, id and row-count extraction can
 * then be checked without a server. Each forwarder only calls the matching ApiService member with
 * the same arguments and returns its result.
 */
#pragma once

#include "services/api_service.h"

// Opens ApiService's request layer to its tests.
struct ApiServicePeer {
    static Json unwrap(const HttpReply& reply) { return ApiService::_unwrap(reply); }
    static QUrl uri(const QString& path, const QueryPairs& query = {}) { return ApiService::_uri(path, query); }
    // auto keeps whatever type ApiService's header builder returns.
    static auto headers() { return ApiService::_headers(); }

    template <typename Record>
    static std::vector<Record> recordList(const Json& data)
    {
        return ApiService::_recordList<Record>(data);
    }
    static std::vector<Json> mapList(const Json& data) { return ApiService::_mapList(data); }
    template <typename Record>
    static std::optional<Record> oneRecord(const Json& data)
    {
        return ApiService::_oneRecord<Record>(data);
    }
    template <typename Record>
    static Record createdRecord(const Json& data)
    {
        return ApiService::_createdRecord<Record>(data);
    }
    static int createdId(const Json& data) { return ApiService::_createdId(data); }
    static int rowsAffected(const Json& data) { return ApiService::_rowsAffected(data); }
};
