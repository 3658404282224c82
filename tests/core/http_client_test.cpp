#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_client_internal.h"
#include "kestro.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// ---- Argument checks and the fixed endpoint (nothing reaches the network) ----

TEST(HttpClientTest, RefusesEveryUrlButTheUpdateEndpoint) {
    // Each entry differs from the update endpoint by a trailing slash, a query, a fragment, letter
    // case, a host prefix, the scheme or a leading space, or it is empty. All must be rejected as
    // invalid arguments.
    const char *refused[] = {
        KESTRO_UPDATE_ENDPOINT "/",
        KESTRO_UPDATE_ENDPOINT "?x=1",
        KESTRO_UPDATE_ENDPOINT "#top",
        "https://" KESTRO_WEBSITE_HOST "/api/desktop/Update",
        "HTTPS://" KESTRO_WEBSITE_HOST "/api/desktop/update",
        "https://www." KESTRO_WEBSITE_HOST "/api/desktop/update",
        "http://" KESTRO_WEBSITE_HOST "/api/desktop/update",
        " " KESTRO_UPDATE_ENDPOINT,
        "",
    };
    for (const char *url : refused) {
        // The buffer starts with known text and the status with a non-zero value. The checks below
        // can then tell that a refusal clears the status to 0 yet writes nothing into the buffer.
        char buffer[16] = "untouched";
        uint32_t http = 77;
        EXPECT_EQ(kestro_http_post_json(nullptr, url, "{}", buffer, sizeof(buffer), &http),
                  KESTRO_STATUS_INVALID_ARGUMENT)
            << url;
        EXPECT_EQ(http, 0u) << url;
        EXPECT_STREQ(buffer, "untouched") << url << ": nothing was received";
    }
}

// Each call leaves out exactly one required argument, or gives a zero capacity, while the rest are
// valid, so each refusal can only come from that one argument.
TEST(HttpClientTest, RefusesMissingArgumentsBeforeSendingAnything) {
    char buffer[16];
    uint32_t http = 0;
    const char *url = KESTRO_UPDATE_ENDPOINT;
    EXPECT_EQ(kestro_http_post_json(nullptr, nullptr, "{}", buffer, sizeof(buffer), &http),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_http_post_json(nullptr, url, nullptr, buffer, sizeof(buffer), &http),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_http_post_json(nullptr, url, "{}", nullptr, sizeof(buffer), &http),
              KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_http_post_json(nullptr, url, "{}", buffer, 0, &http), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_http_post_json(nullptr, url, "{}", buffer, sizeof(buffer), nullptr),
              KESTRO_STATUS_INVALID_ARGUMENT);
}

// ---- The write callback -----------------------------------------------------

struct Sink {
    // One byte longer than the capacity and filled with 'X', so the byte at index capacity is a
    // sentinel that shows any write past the space the callback is given.
    std::vector<char> bytes;
    // Points at bytes with the given capacity, zero length and no overflow; the tests read its
    // length and overflow fields after each write.
    http_response_buffer response;

    explicit Sink(size_t capacity) : bytes(capacity + 1, 'X') {
        // Starts as an empty string so strlen and STREQ checks hold before any chunk is taken.
        bytes[0] = '\0';
        response = {bytes.data(), capacity, 0, false};
    }
    size_t write(std::string_view chunk) {
        // Passes an element size of 1 and a count of chunk.size(), so the return value is the
        // number of bytes taken; the const_cast only matches the callback's non-const parameter.
        return write_response(const_cast<char *>(chunk.data()), 1, chunk.size(), &response);
    }
};

// With capacity 8 the callback keeps one byte for the NUL. "abc" and "defg" take 7 bytes in total,
// then one more byte is refused whole and sets overflow.
TEST(HttpClientTest, ResponseTakesCapacityLessOneBytesAndNoMore) {
    Sink sink(8);
    EXPECT_EQ(sink.write("abc"), 3u);
    EXPECT_EQ(sink.write("defg"), 4u) << "7 of 8 bytes: the last one is the NUL";
    EXPECT_STREQ(sink.bytes.data(), "abcdefg");
    EXPECT_EQ(sink.response.length, 7u);
    EXPECT_FALSE(sink.response.overflow);
    EXPECT_EQ(sink.write(""), 0u);
    EXPECT_FALSE(sink.response.overflow) << "an empty chunk always fits";
    EXPECT_EQ(sink.write("h"), 0u);
    EXPECT_TRUE(sink.response.overflow);
    EXPECT_STREQ(sink.bytes.data(), "abcdefg") << "the part received before stays";
    EXPECT_EQ(sink.bytes[8], 'X') << "nothing written past the capacity";
}

// Each row is capacity, chunk size and bytes taken. A chunk is taken whole or not at all, and
// overflow is set exactly when it is refused. With capacity 2, a 1-byte chunk fits beside the NUL
// and a 2-byte chunk does not; capacity 1 holds only the NUL.
TEST(HttpClientTest, ResponseRefusesAChunkThatWouldFillTheNul) {
    struct ChunkCase {
        size_t capacity;
        size_t chunk;
        size_t taken;
    };
    constexpr ChunkCase cases[] = {{1, 0, 0},        {1, 1, 0}, {2, 1, 1}, {2, 2, 0}, {65536, 65535, 65535},
                                   {65536, 65536, 0}};
    for (const ChunkCase &c : cases) {
        Sink sink(c.capacity);
        const std::string chunk(c.chunk, 'a');
        EXPECT_EQ(sink.write(chunk), c.taken) << c.chunk << " bytes into " << c.capacity;
        EXPECT_EQ(sink.response.overflow, c.taken != c.chunk) << c.chunk << " bytes into " << c.capacity;
        EXPECT_EQ(std::strlen(sink.bytes.data()), c.taken);
    }
    Sink full(4);
    full.response.length = 4;  // a length at the capacity never takes more
    EXPECT_EQ(full.write(""), 0u);
    EXPECT_TRUE(full.response.overflow);
}

// SIZE_MAX elements of size 2 cannot be multiplied in size_t. The callback must refuse the chunk
// and flag overflow, leaving the length at 0 instead of acting on a wrapped product.
TEST(HttpClientTest, ResponseRefusesChunkSizesThatOverflow) {
    Sink sink(16);
    char byte = 'a';
    EXPECT_EQ(write_response(&byte, SIZE_MAX, 2, &sink.response), 0u);
    EXPECT_TRUE(sink.response.overflow);
    EXPECT_EQ(sink.response.length, 0u);
}

// ---- Real requests against an HTTPS server on the loopback address ----------

// Answers POSTs on 127.0.0.1 only, on a port of the system's choosing that it
// writes to a file once it listens. It serves at most 200 requests, stops
// after 90 seconds and stops as soon as the test process is gone.
constexpr const char *kServerScript = R"PY(
import http.server, os, ssl, sys, time

cert, key, port_file = sys.argv[1:4]
parent = os.getppid()
counts = {}

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path
        if not path.startswith("/count/"):
            counts[path] = counts.get(path, 0) + 1
        if path == "/echo":
            head = "method=%s\ncontent-type=%s\nuser-agent=%s\ncontent-length=%s\nbody=" % (
                self.command, self.headers.get("Content-Type"), self.headers.get("User-Agent"),
                self.headers.get("Content-Length"))
            self.answer(200, head.encode() + body)
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.answer(code, ("status %d page" % code).encode())
        elif path == "/redirect":
            self.answer(302, b"moved", [("Location", "/echo")])
        elif path.startswith("/bytes/"):
            self.answer(200, b"a" * int(path[len("/bytes/"):]))
        elif path.startswith("/count/"):
            self.answer(200, str(counts.get("/" + path[len("/count/"):], 0)).encode())
        else:
            self.answer(404, b"unknown")

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 0.5
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)

deadline = time.monotonic() + 90
for _ in range(200):
    if time.monotonic() > deadline or os.getppid() != parent:
        break
    server.handle_request()
)PY";

// Starts a program looked up through PATH, with stdout opened for append on the log and stderr
// duplicated onto it, so every helper's output collects in one file. Returns the child's pid, or
// -1 if posix_spawnp fails; argv points into arguments, which must outlive the call.
pid_t spawn(const std::vector<std::string> &arguments, const fs::path &log) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Ordered after the addopen action, so stderr receives the already opened log descriptor.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// True only when the program started, was reaped and exited normally with status 0; a signal or a
// non-zero exit counts as failure.
bool run(const std::vector<std::string> &arguments, const fs::path &log) {
    const pid_t pid = spawn(arguments, log);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns the whole file as text, or an empty string if it cannot be opened, so failure messages
// below always print.
std::string read_file(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A self-signed certificate for 127.0.0.1 and its key.
bool make_certificate(const fs::path &dir, const std::string &name, const fs::path &log) {
    return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                "-keyout", (dir / (name + "-key.pem")).string(), "-out", (dir / (name + ".pem")).string()},
               log);
}

struct Reply {
    kestro_status status;
    uint32_t http;
    std::string body;
};

class HttpServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Requests to the loopback address never go through a proxy the environment may name.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // One directory per process id keeps concurrent runs from sharing certificates, the port
        // file or the log. It is emptied first so a stale port file cannot be read as this
        // server's.
        dir_ = fs::path(TOLVANE_TEST_TMPDIR) / "http_client" / std::to_string(getpid());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path log = dir_ / "log.txt";
        ASSERT_TRUE(make_certificate(dir_, "server", log)) << read_file(log);
        ASSERT_TRUE(make_certificate(dir_, "stranger", log)) << read_file(log);
        std::ofstream(dir_ / "server.py") << kServerScript;
        const fs::path port_file = dir_ / "port";
        const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        server_ = spawn({python, (dir_ / "server.py").string(), (dir_ / "server.pem").string(),
                         (dir_ / "server-key.pem").string(), port_file.string()},
                        log);
        ASSERT_GT(server_, 0);
        // Polls up to 300 times at 50 ms, about 15 seconds. The script writes the port under a
        // temporary name and renames it, so once the file exists it holds the whole number.
        for (int i = 0; i < 300 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(port_file)) << "the server did not start: " << read_file(log);
        base_ = "https://127.0.0.1:" + read_file(port_file);
        // Done after the server runs and before any test posts; TearDownTestSuite pairs it with
        // kestro_http_cleanup.
        ASSERT_TRUE(kestro_http_initialize());
    }

    // Stops and reaps the server before cleaning up the client and removing the directory with its
    // certificate and script.
    static void TearDownTestSuite() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = -1;
        }
        kestro_http_cleanup();
        fs::remove_all(dir_);
    }

    static std::string url(const std::string &path) { return base_ + path; }
    static std::string ca(const std::string &name) { return (dir_ / (name + ".pem")).string(); }

    // Posts to `target`, which the trust lets through as its one known URL
    // unless `allowed` names another.
    static Reply post(const std::string &target, const std::string &body = "{}", size_t capacity = 4096,
                      const char *ca_file = nullptr, const std::string &allowed = "") {
        // An empty allowed makes the target its own single known URL, so the URL check passes and
        // the transport is exercised. A non-empty allowed lets a test aim at a URL off the list.
        const std::string known = allowed.empty() ? target : allowed;
        const char *known_urls[] = {known.c_str()};
        const std::string trusted = ca("server");
        const http_trust trust{known_urls, ca_file != nullptr ? ca_file : trusted.c_str()};
        // Filled with 'X' and read back with strnlen bounded by the buffer size, so the reply text
        // stops at the client's NUL and never runs past the buffer.
        std::vector<char> buffer(capacity, 'X');
        Reply reply{};
        reply.status = http_post_json_trusting(trust, target.c_str(), body.c_str(), buffer.data(),
                                               buffer.size(), &reply.http);
        reply.body.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return reply;
    }

    // Asks the server how many POSTs it has seen for path. The script does not count /count/
    // requests, so calling this never changes the figures it reports.
    static int count(const std::string &path) {
        const Reply reply = post(url("/count" + path));
        EXPECT_EQ(reply.status, KESTRO_STATUS_OK);
        return std::atoi(reply.body.c_str());
    }

    static inline fs::path dir_;
    static inline std::string base_;
    static inline pid_t server_ = -1;
};

TEST_F(HttpServerTest, PostsTheBodyUnchangedAsJson) {
    // The body mixes raw non-ASCII bytes, a JSON escape and a space. The echo must show them byte
    // for byte, with a Content-Length equal to body.size() in bytes.
    const std::string body = "{\"a\":\"\xc3\xa9\\u00e9\",\"b\":[1, 2]}";
    const Reply reply = post(url("/echo"), body);
    ASSERT_EQ(reply.status, KESTRO_STATUS_OK) << reply.body;
    EXPECT_EQ(reply.http, 200u);
    EXPECT_EQ(reply.body,
              "method=POST\ncontent-type=application/json; charset=utf-8\nuser-agent=KestroReader/3\n"
              "content-length=" +
                  std::to_string(body.size()) + "\nbody=" + body);
}

TEST_F(HttpServerTest, AnEmptyBodyIsAnEmptyPost) {
    const Reply reply = post(url("/echo"), "");
    ASSERT_EQ(reply.status, KESTRO_STATUS_OK);
    EXPECT_NE(reply.body.find("method=POST\n"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("content-length=0\nbody="), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.substr(reply.body.size() - 5), "body=");
}

TEST_F(HttpServerTest, ErrorPagesAreAnswersWithTheirStatusAndBody) {
    // Error statuses are still a completed exchange: the client returns OK and hands the HTTP code
    // to the caller.
    for (int code : {404, 500}) {
        const Reply reply = post(url("/status/" + std::to_string(code)));
        EXPECT_EQ(reply.status, KESTRO_STATUS_OK) << code;
        EXPECT_EQ(reply.http, static_cast<uint32_t>(code));
        EXPECT_EQ(reply.body, "status " + std::to_string(code) + " page");
    }
}

TEST_F(HttpServerTest, RedirectsAreReturnedNotFollowed) {
    // Counting /echo before and after shows the client did not request the redirect's Location
    // target.
    const int echoes = count("/echo");
    const Reply reply = post(url("/redirect"));
    EXPECT_EQ(reply.status, KESTRO_STATUS_OK);
    EXPECT_EQ(reply.http, 302u);
    EXPECT_EQ(reply.body, "moved");
    EXPECT_EQ(count("/echo"), echoes) << "the redirect's target was never asked";
}

TEST_F(HttpServerTest, AnswersOfCapacityLessOneBytesFitAndLongerOnesFail) {
    // A 64-byte buffer holds 63 bytes plus the NUL. A 64-byte answer is one byte too many, so it
    // yields TOO_LARGE with the HTTP code left at 0.
    const Reply fits = post(url("/bytes/63"), "{}", 64);
    EXPECT_EQ(fits.status, KESTRO_STATUS_OK);
    EXPECT_EQ(fits.body, std::string(63, 'a'));

    const Reply one_more = post(url("/bytes/64"), "{}", 64);
    EXPECT_EQ(one_more.status, KESTRO_STATUS_TOO_LARGE);
    EXPECT_EQ(one_more.http, 0u);

    // An answer far larger than the buffer also fails, but what arrived first is kept as an
    // all-'a' prefix shorter than the capacity.
    const Reply huge = post(url("/bytes/300000"), "{}", 65536);
    EXPECT_EQ(huge.status, KESTRO_STATUS_TOO_LARGE);
    EXPECT_LT(huge.body.size(), 65536u);
    EXPECT_EQ(huge.body.find_first_not_of('a'), std::string::npos) << "the part received before stays intact";
}

TEST_F(HttpServerTest, UrlsOffTheKnownListSendNothing) {
    const std::string known = url("/echo");
    const int echoes = count("/echo");
    const int redirects = count("/redirect");
    // Each target differs from the one known URL by a trailing slash, letter case, a query or the
    // path, and each must be refused before anything is sent.
    for (const std::string &target :
         {known + "/", url("/ECHO"), known + "?x=1", url("/Echo"), url("/redirect")}) {
        const Reply reply = post(target, "{}", 4096, nullptr, known);
        EXPECT_EQ(reply.status, KESTRO_STATUS_INVALID_ARGUMENT) << target;
        EXPECT_EQ(reply.http, 0u) << target;
    }
    EXPECT_EQ(count("/echo"), echoes);
    EXPECT_EQ(count("/redirect"), redirects);
    EXPECT_EQ(count("/echo/"), 0);
    EXPECT_EQ(count("/ECHO"), 0);
}

TEST_F(HttpServerTest, CertificatesThatCannotBeVerifiedAreRefused) {
    const int echoes = count("/echo");
    const std::string stranger = ca("stranger");
    // With only the stranger certificate as trust anchor, the server's own certificate cannot be
    // verified.
    EXPECT_EQ(post(url("/echo"), "{}", 4096, stranger.c_str()).status, KESTRO_STATUS_IO_ERROR)
        << "signed by no trusted authority";

    // Here the trust names the target but gives no CA file, unlike post(), which always supplies
    // one.
    const char *known_urls[] = {nullptr};
    const std::string target = url("/echo");
    known_urls[0] = target.c_str();
    char buffer[256];
    uint32_t http = 0;
    EXPECT_EQ(
        http_post_json_trusting({known_urls, nullptr}, target.c_str(), "{}", buffer, sizeof(buffer), &http),
        KESTRO_STATUS_IO_ERROR)
        << "unknown to the system's certificate store";

    // The same server and port reached by name, taking the port from after the last ':' in base_.
    const std::string by_name = "https://localhost:" + base_.substr(base_.rfind(':') + 1) + "/echo";
    EXPECT_EQ(post(by_name).status, KESTRO_STATUS_IO_ERROR)
        << "the certificate names 127.0.0.1, not localhost";
    EXPECT_EQ(count("/echo"), echoes) << "no request got through";
}

TEST_F(HttpServerTest, PlainHttpIsNeverSpoken) {
    // Plain HTTP sent to the TLS port must end in an IO error with no HTTP code.
    const std::string plain = "http://127.0.0.1:" + base_.substr(base_.rfind(':') + 1) + "/echo";
    const Reply reply = post(plain);
    EXPECT_EQ(reply.status, KESTRO_STATUS_IO_ERROR);
    EXPECT_EQ(reply.http, 0u);
}

}  // namespace
