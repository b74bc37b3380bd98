#pragma once
// Test material for the update tests: a scratch folder, shell commands, a real HTTPS server
// on 127.0.0.1 with a CA made for the run, Minisign keys and signatures made by the minisign
// program, and ZIP archives made with libzip.

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zip_case.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace zunri::update::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new empty folder, removed with everything in it at the end.
class ScratchDir {
 public:
  // A name nobody holds yet: create_directory reports whether it made the folder.
  ScratchDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() / ("zunri-update-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no scratch folder could be made");
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  fs::path path_;
};

inline void unset_environment(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// Runs a shell command; true when it exited 0.
inline bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

inline std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string make_zip(const fs::path& scratch, const std::vector<ZipEntry>& entries) {
  fs::path file = scratch / "archive.zip";
  fs::remove(file);
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(archive));
    // Unix file types and modes as ZIP archives carry them: folder, link, regular file.
    const uint32_t mode = entry.directory ? (0040000 | 0755)
                          : entry.symlink ? (0120000 | 0777)
                                          : (0100000 | (entry.executable ? 0755 : 0644));
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     mode << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  return read_file(file);
}

// Everything below the folder, as sorted relative paths ("a", "a/b.exe").
inline std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

#ifndef _WIN32
// A Minisign key pair made by the minisign program (no password).
class MinisignKey {
 public:
  explicit MinisignKey(const fs::path& folder, std::string_view name) : folder_(folder), name_(name) {
    if (!run("minisign -G -W -p " + quoted(pub()) + " -s " + quoted(sec()) + " >/dev/null 2>&1")) {
      throw std::runtime_error("minisign -G failed");
    }
  }
  fs::path pub() const { return folder_ / (name_ + ".pub"); }
  fs::path sec() const { return folder_ / (name_ + ".key"); }
  // The configured key text: base64 of the whole public-key file.
  std::string pubkey_text() const { return base64(read_file(pub())); }

  // Signs `file`; returns the signature file's text. `legacy` makes the plain ("Ed") form.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy) const {
    fs::path sig = file.string() + ".minisig";
    std::string command = "minisign -S -s " + quoted(sec()) + " -m " + quoted(file) + " -x " + quoted(sig) +
                          (legacy ? " -l" : "") + " -t " + "'" + trusted_comment +
                          "' >/dev/null 2>&1 </dev/null";
    if (!run(command)) throw std::runtime_error("minisign -S failed");
    return read_file(sig);
  }

 private:
  fs::path folder_;
  std::string name_;
};

// One route of the test server.
struct Route {
  Route(int route_status = 200, std::string route_body = "", std::string route_body_file = "",
        std::string route_mode = "normal",
        std::vector<std::pair<std::string, std::string>> route_headers = {})
      : status(route_status),
        body(std::move(route_body)),
        body_file(std::move(route_body_file)),
        mode(std::move(route_mode)),
        headers(std::move(route_headers)) {}
  int status = 200;
  std::string body;
  std::string body_file;
  std::string mode = "normal";  // normal, reset, stall, body204
  std::vector<std::pair<std::string, std::string>> headers;
};

// The HTTPS test server: a child process on 127.0.0.1 with a certificate from a CA made for
// this run, naming 127.0.0.1 only (so "localhost" is a host-name mismatch). Stopped (by its pid) when this
// object goes.
class HttpsServer {
 public:
  HttpsServer() {
    const fs::path& d = dir_.path();
    // A CA and a server certificate for 127.0.0.1.
    bool made = run("cd " + quoted(d) +
                    " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
                    "ca.key -out ca.pem"
                    " -days 2 -subj '/CN=update test CA' -addext basicConstraints=critical,CA:TRUE"
                    " -addext keyUsage=critical,keyCertSign >/dev/null 2>&1"
                    " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
                    "server.key -out server.csr"
                    " -subj /CN=localhost >/dev/null 2>&1"
                    " && printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > server.ext"
                    " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out "
                    "server.pem -days 2"
                    " -extfile server.ext >/dev/null 2>&1");
    if (!made) throw std::runtime_error("making the test certificates failed");
    set_routes({});
    std::string script = std::string(ZUNRI_SOURCE_DIR) + "/tests/unit/update/https_server.py";
    std::vector<std::string> args = {"python3",
                                     script,
                                     (d / "server.pem").string(),
                                     (d / "server.key").string(),
                                     (d / "port").string(),
                                     (d / "routes.json").string(),
                                     (d / "requests.log").string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("starting the test server failed");
    }
    for (int i = 0; i < 200 && !fs::exists(d / "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(d / "port")) throw std::runtime_error("the test server did not start");
    port_ = std::stoi(read_file(d / "port"));
  }
  ~HttpsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }
  const fs::path& dir() const { return dir_.path(); }

  void set_routes(const std::vector<std::pair<std::string, Route>>& routes) {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [path, route] : routes) {
      nlohmann::json r = {{"status", route.status}, {"body", route.body}, {"mode", route.mode}};
      if (!route.body_file.empty()) r["body_file"] = route.body_file;
      nlohmann::json headers = nlohmann::json::object();
      for (const auto& [name, value] : route.headers) headers[name] = value;
      r["headers"] = headers;
      all[path] = r;
    }
    fs::path file = dir_.path() / "routes.json";
    write_file(file.string() + ".tmp", all.dump());
    fs::rename(file.string() + ".tmp", file);
  }

  // Every request seen so far: {"path", "headers" (lower-case names)}.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> seen;
    std::istringstream lines(read_file(dir_.path() / "requests.log"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) seen.push_back(nlohmann::json::parse(line));
    }
    return seen;
  }

 private:
  ScratchDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}
#endif  // the minisign program, openssl and python3 are started as POSIX child processes

}  // namespace zunri::update::testing
