#include "cli/preview_command.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "cli/preview_engine.h"
#include "cli/preview_page.h"

namespace om::cli {

namespace {

// 128 random bits: the address is the only key to the page, so it must not be guessed.
std::string newToken()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("cannot make the page's token: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) token += {digits[b >> 4], digits[b & 15]};
    return token;
}

// Compares all of both, so the time taken says nothing about how much of a guess was right.
bool sameToken(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

PreviewRequest requestOf(const httplib::Request& q)
{
    PreviewRequest r;
    r.clip = q.get_param_value("clip");
    auto whole = [&](const char* name, int fallback) {
        if (!q.has_param(name)) return fallback;
        const std::string t = q.get_param_value(name);
        try {
            std::size_t end = 0;
            const int v = std::stoi(t, &end);
            if (end == t.size()) return v;
        } catch (const std::exception&) {
        }
        throw PreviewError(400, std::string(name) + " needs a whole number, got \"" + t + "\"");
    };
    r.frame = whole("n", 0);
    const std::string plane = q.get_param_value("plane");
    if (plane == "Y") r.plane = 0;
    else if (!plane.empty()) throw PreviewError(400, "plane is Y or left out (RGB), got \"" + plane + "\"");
    for (const auto& [name, value] : q.params)
        if (name.rfind("v.", 0) == 0) r.values[name.substr(2)] = value;
    return r;
}

// Built with += throughout: g++ 12 misreads "literal" + std::string (-Wrestrict).
std::string statsJson(const PreviewPicture& p)
{
    std::string j = "{\"frame\":";
    j += std::to_string(p.stats.frame);
    j += ",\"maximum\":";
    j += std::to_string(p.stats.maximum);
    const std::pair<const char*, double> shares[] = {
        {"atZero", p.stats.atZero}, {"between", p.stats.between}, {"atFull", p.stats.atFull}, {"mean", p.stats.mean}};
    for (const auto& [name, value] : shares) {
        j += ",\"";
        j += name;
        j += "\":";
        j += std::to_string(value);
    }
    j += ",\"histogram\":[";
    for (int v = 0; v < 256; ++v) {
        if (v) j += ',';
        j += std::to_string(p.histogram[v]);
    }
    return j + "]}";
}

void fail(httplib::Response& res, int status, const std::string& message)
{
    res.status = status;
    std::string body = "{\"error\":";
    body += jsonString(message);
    body += '}';
    res.set_content(body, "application/json");
}

} // namespace

int previewCommand(const Options& o)
{
    PreviewEngine engine(o.script, o.arguments, o.verbose, pluginInterfaceOf(o));
    const std::string token = newToken();
    const std::string base = "/" + token;

    httplib::Server server;
    // Idle connections end soon, so that Ctrl-C does not wait for the page's to time out.
    server.set_keep_alive_timeout(1);
    // The library's default shares the port (SO_REUSEPORT): a second preview on the same
    // port would then take half of the first one's requests. Reusing an address left in
    // TIME_WAIT is all that is wanted.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Every request carries the token; anything else learns nothing, not even what is there.
    server.set_pre_routing_handler([&](const httplib::Request& q, httplib::Response& res) {
        const bool ok = q.path.size() >= base.size() && sameToken(q.path.substr(0, base.size()), base) &&
                        (q.path.size() == base.size() || q.path[base.size()] == '/');
        if (ok) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("This address needs the token that ombrel preview printed.\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer"); // the token stays out of other sites' logs
    });
    server.Get(base, [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(base + "/"); });
    server.Get(base + "/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(previewPage(), "text/html; charset=utf-8");
    });
    server.Get(base + "/state", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(engine.stateJson(), "application/json");
    });
    server.Get(base + "/frame.png", [&](const httplib::Request& q, httplib::Response& res) {
        try {
            const auto p = engine.picture(requestOf(q));
            res.set_header("X-Ombrel-Stats", statsJson(*p));
            res.set_content(reinterpret_cast<const char*>(p->png.data()), p->png.size(), "image/png");
        } catch (const PreviewError& e) {
            fail(res, e.status(), e.what());
        }
    });

    // Signals wait for this thread alone; the server's threads never see them.
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const char* host = "127.0.0.1";
    int port = o.port;
    if (port == 0) port = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port)) port = -1;
    if (port <= 0)
        throw std::runtime_error(o.port ? "cannot listen on " + std::string(host) + ":" + std::to_string(o.port) +
                                              " (is another program using that port? leave out --port for any free one)"
                                        : "cannot listen on " + std::string(host));

    std::printf("http://%s:%d%s/\n", host, port, base.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "ombrel: previewing %s at the address above (this machine only); Ctrl-C ends it\n",
                 o.script.c_str());

    std::atomic<bool> stopping = false, failed = false;
    std::thread serving([&] {
        server.listen_after_bind();
        if (stopping) return;
        // The server stopped by itself: the waiting thread hears of it as of a signal.
        failed = true;
        kill(getpid(), SIGTERM);
    });
    int signal = 0;
    sigwait(&stop, &signal);
    stopping = true;
    server.stop();
    serving.join();
    if (failed) throw std::runtime_error("the preview's server stopped: it could not accept connections");
    std::fprintf(stderr, "ombrel: preview ended\n");
    return 0;
}

} // namespace om::cli
