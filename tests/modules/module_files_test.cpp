// The modules as built, loaded as the launcher loads them: data/app.so opened on its own, without
// making its names global, and each module's file from data/modules beside it. Qt Network comes
// with the network module at the first request, and what the module's coroutines throw crosses
// both libraries as the NetworkError it is.
#include "services/http_transport.h"
#include "support/await.h"
#include "utils/errors.h"
#include "utils/on_demand_module.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// Opens the application library once, on the first call; later calls return the same handle.
// RTLD_LOCAL keeps its symbols from being offered to libraries loaded later, and RTLD_LAZY
// resolves its functions only when they are first called. If dlopen fails, the handle stays null
// for the rest of the run and is never retried.
void* appLibrary()
{
    static void* const handle = dlopen(APP_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    return handle;
}

// The application library's own function, by its mangled name, as the type of its declaration here.
template <typename Function>
Function appFunction(const char* symbol)
{
    // Looks the symbol up only when the library opened. Otherwise it treats the symbol as missing
    // and throws a runtime_error that names both the symbol and the library.
    void* const found = appLibrary() ? dlsym(appLibrary(), symbol) : nullptr;
    if (!found) throw std::runtime_error(std::string("no ") + symbol + " in " + APP_LIBRARY);
    // The declared types are plain function pointers, so the members looked up this way are called
    // without an object.
    return reinterpret_cast<Function>(found);
}

// Scans the mappings of the running process, one line per mapped range ending in its path, and
// matches a substring. So "/libkrb5.so" also matches a versioned file such as
// "/usr/lib/libkrb5.so.3". If the maps file cannot be read, getline fails at once and the answer
// is false.
bool isMapped(const std::string& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(file) != std::string::npos) return true;
    return false;
}

// A socket of 127.0.0.1 bound to a port of its own: listening, or refusing every connection.
class LoopbackSocket {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
    // reads back. Without listen the socket is bound but accepts nothing, so a connection to it is
    // refused. A failure in socket, bind, listen or getsockname throws.
    explicit LoopbackSocket(bool listening) : _socket(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // size is passed in to bind and then serves as the in/out length for getsockname.
        socklen_t size = sizeof address;
        if (bind(_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || (listening && listen(_socket, 1) != 0)
            || getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no loopback socket");
        // The port comes back in network byte order and is kept in host order for url().
        _port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { close(_socket); }
    // Copies are deleted so that only one object closes the descriptor.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ping").arg(_port)); }

    // Answers one request with a short plain-text reply.
    void answerOnce() const
    {
        // Blocks until a client connects; if accept fails, it returns without a reply.
        const int connection = accept(_socket, nullptr, nullptr);
        if (connection < 0) return;
        std::string received;
        char buffer[1024];
        // Reads until the blank line that ends the headers, in chunks of up to 1024 bytes. A GET
        // carries no body, so the headers are the whole request. End of file or a read error stops
        // the loop early, and the reply is still sent.
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = read(connection, buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        // Content-Length 4 matches "pong". "Connection: close" tells the client not to reuse the
        // connection, which is closed right after.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
                                  "Connection: close\r\n\r\npong";
        [[maybe_unused]] const ssize_t written = write(connection, reply.data(), reply.size());
        close(connection);
    }

private:
    int _socket;
    quint16 _port = 0;
};

HttpRequest get(QUrl url)
{
    HttpRequest request;
    request.verb = "GET";
    request.url = std::move(url);
    return request;
}

// Checks that nothing is mapped before the first send. These checks hold only while no earlier
// test in this process has loaded the network module, because loaded files stay mapped for the
// rest of the process.
TEST(NetworkModuleFile, LoadsWithTheFirstRequestAndItsErrorsArriveAsNetworkError)
{
    ASSERT_NE(appLibrary(), nullptr) << dlerror();
    // The leading slash makes each name match from the start of a file name in a mapped path.
    const char* const networkFiles[] = {"/libQt6Network.so", "/libQCoro6Network.so", "/libkrb5.so",
                                        "/modules/network.so"};
    // Before any request there is nothing to abort, and asking loads nothing.
    appFunction<decltype(&HttpTransport::abortAll)>("_ZN13HttpTransport8abortAllEv")();
    appFunction<decltype(&HttpTransport::shutdown)>("_ZN13HttpTransport8shutdownEv")();
    // Kept as a pointer so the same count can be checked again after the successful reply.
    const auto inFlightCount = appFunction<decltype(&HttpTransport::inFlightCount)>(
        "_ZN13HttpTransport13inFlightCountEv");
    EXPECT_EQ(inFlightCount(), 0);
    for (const char* file : networkFiles) EXPECT_FALSE(isMapped(file)) << file;

    // send takes its HttpRequest by value. test::await drives the awaitable it returns to
    // completion and rethrows what it throws.
    const auto send = appFunction<decltype(&HttpTransport::send)>("_ZN13HttpTransport4sendE11HttpRequest");
    // Nothing listens on this port, so the request fails on the refused connection.
    const LoopbackSocket refusing(false);
    try {
        test::await(send(get(refusing.url())));
        ADD_FAILURE() << "no error";
    } catch (const NetworkError& e) {
        EXPECT_STREQ(e.what(), "Server tidak dapat dihubungi"); // Qt's English detail only in the log
    }
    // One failed request is enough to load the module and the libraries it needs.
    for (const char* file : networkFiles) EXPECT_TRUE(isMapped(file)) << file;

    const LoopbackSocket server(true);
    // The server is captured by reference. It outlives the thread because the thread is joined
    // before the server goes out of scope.
    std::thread answering([&server] { server.answerOnce(); });
    const HttpReply reply = test::await(send(get(server.url())));
    answering.join();
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    EXPECT_EQ(reply.body, "pong");
    // The finished request no longer counts, so the count is back to zero.
    EXPECT_EQ(inFlightCount(), 0);
}

// Names a module and a symbol it must export; both are string literals, so the pointers stay valid
// for the whole run.
struct ModuleFunction {
    const char* module;
    const char* symbol;
};

class ModuleFiles : public ::testing::TestWithParam<ModuleFunction> {};

TEST_P(ModuleFiles, LoadBesideTheApplicationLibrary)
{
    // resolve takes the module name and the symbol name. On failure it returns a null function and
    // an error text, which is printed on the failure here.
    const auto resolve = appFunction<decltype(&OnDemandModule::resolve)>("_ZN14OnDemandModule7resolveEPKcS1_");
    const OnDemandModule::Resolved resolved = resolve(GetParam().module, GetParam().symbol);
    EXPECT_NE(resolved.function, nullptr) << resolved.error.toStdString();
}

// Nine cases; the camera and cloud_auth modules each appear twice, once for each of their symbols.
INSTANTIATE_TEST_SUITE_P(Built, ModuleFiles,
                         ::testing::Values(ModuleFunction{"printer_bluetooth", "tavelo_create_printer_link"},
                                           ModuleFunction{"receipt_pdf", "tavelo_receipt_pdf_writer"},
                                           ModuleFunction{"qr_code", "tavelo_qr_encoder"},
                                           ModuleFunction{"report_charts", "tavelo_report_charts"},
                                           ModuleFunction{"camera", "tavelo_create_camera_source"},
                                           ModuleFunction{"camera", "tavelo_barcode_reader"},
                                           ModuleFunction{"cloud_auth", "tavelo_auth_transport"},
                                           ModuleFunction{"cloud_auth", "tavelo_auth_options_parser"},
                                           ModuleFunction{"network", "tavelo_network_transport"}),
                         [](const auto& info) {
                             // Module names repeat, so the index keeps test names unique: the two
                             // camera cases become camera_4 and camera_5.
                             return std::string(info.param.module) + "_" + std::to_string(info.index);
                         });

} // namespace

int main(int argc, char** argv)
{
    // Created before the tests and kept for the whole run, so the Qt code in the loaded libraries
    // has an application object.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
