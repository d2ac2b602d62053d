// Which hosts plain http may go to, as Qt Network's QHostAddress reads addresses (numbers in
// several bases and spellings, IPv6 with scopes and IPv4 endings). Each case is checked against
// QHostAddress as well.
#include "modules/network/safe_address.h"

#include <QHostAddress>

#include <gtest/gtest.h>

namespace {

struct LoopbackCase {
    const char* host; // UTF-8
    bool loopback;
};

class LoopbackHosts : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(LoopbackHosts, DecidesAsQtNetworkDoes)
{
    const QString host = QString::fromUtf8(GetParam().host);
    EXPECT_EQ(isLoopbackHost(host), GetParam().loopback);
    QHostAddress address;
    const bool byQt = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                      || (address.setAddress(host) && address.isLoopback());
    EXPECT_EQ(byQt, GetParam().loopback) << "QHostAddress reads it otherwise";
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LoopbackHosts,
    ::testing::Values(
        // Names: only localhost itself, in any case.
        LoopbackCase{"localhost", true}, LoopbackCase{"LocalHost", true}, LoopbackCase{"localhost.", false},
        LoopbackCase{"localhost.example", false}, LoopbackCase{"", false}, LoopbackCase{"tavelo.example", false},
        // IPv4: all of 127.0.0.0/8, in fewer parts and other bases too.
        LoopbackCase{"127.0.0.1", true}, LoopbackCase{"127.255.255.255", true}, LoopbackCase{"126.255.255.255", false},
        LoopbackCase{"128.0.0.1", false}, LoopbackCase{"127.1", true}, LoopbackCase{"127.0.65535", true},
        LoopbackCase{"127.0.65536", false}, LoopbackCase{"127", false}, LoopbackCase{"2130706433", true},
        LoopbackCase{"0x7f.1", true}, LoopbackCase{"0177.0.0.1", true}, LoopbackCase{"127.0.0.01", true},
        LoopbackCase{"127.08.0.1", false}, LoopbackCase{"127.0.0.256", false}, LoopbackCase{"127.0.0.1.", false},
        LoopbackCase{"127..0.1", false}, LoopbackCase{"127.0.0.-1", false}, LoopbackCase{"+127.0.0.+1", true},
        LoopbackCase{"4294967296", false}, LoopbackCase{"127.0.0.1%lo", false}, LoopbackCase{"127.0.0.1/8", false},
        // White space: around the address and after a dot, not before one.
        LoopbackCase{" 127.0.0.1\t", true}, LoopbackCase{"127.0.0.1\u00a0", true}, LoopbackCase{"127. 0.0.1", true},
        LoopbackCase{"127 .0.0.1", false}, LoopbackCase{"１２７.0.0.1", false},
        // IPv6: ::1 and IPv4 loopback mapped into IPv6, with or without a scope.
        LoopbackCase{"::1", true}, LoopbackCase{"0:0:0:0:0:0:0:1", true}, LoopbackCase{"0000::0001", true},
        LoopbackCase{"::00001", false}, LoopbackCase{"::0x1", true}, LoopbackCase{"::2", false},
        LoopbackCase{"::", false}, LoopbackCase{"[::1]", false}, LoopbackCase{"::1%lo", true},
        LoopbackCase{"::1%", true}, LoopbackCase{"::1%%", false}, LoopbackCase{"0:0:0:0:0:0:0:1::", true},
        LoopbackCase{"::1::", false}, LoopbackCase{"0:0:0:0:0:0:0:0:1", false}, LoopbackCase{"fe80::1", false},
        LoopbackCase{"::ffff:127.0.0.1", true}, LoopbackCase{"::FFFF:7f00:1", true},
        LoopbackCase{"::ffff:127.1", false}, LoopbackCase{"::ffff:127.0.0.01", false},
        LoopbackCase{"::ffff:0x7f.0.0.1", false}, LoopbackCase{"::ffff:128.0.0.1", false},
        LoopbackCase{"::127.0.0.1", false}, LoopbackCase{"::ffff:0:127.0.0.1", false},
        LoopbackCase{"::ffff:127.0.0.1%eth0", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
