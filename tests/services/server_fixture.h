#pragma once

#include "services/api_config.h"
#include "support/raw_http_server.h"

#include <gtest/gtest.h>

// A canned reply with this body and status.
inline test::RawHttpServer::Reply reply(const QByteArray& body, int status = 200)
{
    test::RawHttpServer::Reply r;
    r.status = status;
    r.body = body;
    return r;
}

// An envelope that succeeds with this data (JSON text).
inline test::RawHttpServer::Reply success(const QByteArray& data)
{
    return reply(R"({"success":true,"data":)" + data + "}");
}

// Points ApiService at a recording server on loopback for one test.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { setApiBaseAddress(server.baseAddress()); }
    void TearDown() override
    {
        setApiBaseAddress(QString());
        setApiTransferTimeout(std::chrono::seconds(30));
        setApiRequestDeadline(std::chrono::minutes(2));
        setApiMaxReplyBytes(64 * 1024 * 1024);
    }

    const test::RawRequest& only() const
    {
        EXPECT_EQ(server.requests().size(), 1u);
        return server.requests().back();
    }

    test::RawHttpServer server;
};
