// The CUPS side of the spooler: the queues of the configured CUPS server
// (CUPS_SERVER or the client configuration) and the hand-over of a finished
// PDF, each bounded by a 5 s connection time-out.
#include "spool.h"

#include <chrono>
#include <cups/cups.h>
#include <map>
#include <mutex>

namespace kovplat::spool {
namespace {

constexpr int kTimeoutMs = 5000;

// One connection to the server, closed with the object. h is null when the connection failed, so
// users test it first.
struct Http {
  http_t* h = nullptr;
  Http() {
    cupsSetServer(nullptr);  // follow CUPS_SERVER as it is now
    h = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kTimeoutMs, nullptr);
    // The connect call takes milliseconds, this one seconds: 5000 / 1000.0 = 5. It bounds the
    // waits on a connection already made.
    if (h) httpSetTimeout(h, kTimeoutMs / 1000.0, nullptr, nullptr);
  }
  ~Http() {
    if (h) httpClose(h);
  }
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
};

// The queue list is asked at most once a second: WIN.INI reads and
// EnumPrinters come in bursts.
struct Cache {
  // Guards the other fields. It is held during the server query too, so callers arriving meanwhile
  // wait and then use that answer.
  std::mutex mu;
  std::chrono::steady_clock::time_point at{};
  std::string server;
  std::vector<std::string> queues;
  std::map<std::string, std::pair<std::string, std::string>> device;  // queue -> model, URI
  std::string def;
};
Cache& cache() {
  static Cache c;
  return c;
}

// Reads the result of the last CUPS request, so call it right after the failed one, before another
// request replaces it.
DWORD error_of_cups() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL: return ERROR_NOT_READY;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_NOT_POSSIBLE: return ERROR_INVALID_PRINTER_NAME;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED: return ERROR_REDIR_PAUSED;
    case IPP_STATUS_ERROR_DOCUMENT_ACCESS: return ERROR_NO_SPOOL_SPACE;
    default: return ERROR_NOT_READY;
  }
}

}  // namespace

// Refills the cache when it is over a second old or the server's name has changed, then hands out
// copies. default_queue may be null; it gets an empty string when no queue is the default.
std::vector<std::string> cups_queues(std::string* default_queue) {
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.mu);
  auto now = std::chrono::steady_clock::now();
  cupsSetServer(nullptr);
  std::string server = cupsServer();
  if (server != c.server || now - c.at > std::chrono::seconds(1)) {
    // Emptied before asking: a server that can't be reached gives no queues, not the previous
    // ones.
    c.queues.clear();
    c.device.clear();
    c.def.clear();
    Http http;
    if (http.h) {
      cups_dest_t* dests = nullptr;
      int n = cupsGetDests2(http.h, &dests);
      for (int i = 0; i < n; ++i) {
        // An instance is a saved set of options for a queue that is listed by itself; skipping it
        // keeps names from appearing twice.
        if (dests[i].instance) continue;
        c.queues.push_back(dests[i].name);
        const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        c.device[dests[i].name] = {model ? model : "", uri ? uri : ""};
        if (dests[i].is_default) c.def = dests[i].name;
      }
      // Frees the strings that model and uri point to as well; the cache holds its own copies by
      // now.
      cupsFreeDests(n, dests);
    }
    c.server = server;
    c.at = now;
  }
  if (default_queue) *default_queue = c.def;
  return c.queues;
}

// Answers from the cache alone and never asks the server, so cups_queues has to run first. An
// unknown queue gives empty strings.
void cups_queue_device(const std::string& queue, std::string* model, std::string* uri) {
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.mu);
  auto it = c.device.find(queue);
  if (model) *model = it == c.device.end() ? std::string() : it->second.first;
  if (uri) *uri = it == c.device.end() ? std::string() : it->second.second;
}

// Sends the whole file before it returns, so the caller may then delete it, as Job::submit does.
DWORD cups_submit(const std::string& queue, const std::string& pdf, const std::string& title, std::string* job) {
  Http http;
  if (!http.h) return ERROR_NOT_READY;
  cups_option_t* opts = nullptr;
  int nopt = cupsAddOption("document-format", "application/pdf", 0, &opts);
  int id = cupsPrintFile2(http.h, queue.c_str(), pdf.c_str(), title.empty() ? "Document" : title.c_str(), nopt, opts);
  cupsFreeOptions(nopt, opts);
  // Job numbers are positive; 0 means that the job was not made.
  if (id <= 0) return error_of_cups();
  // Job 12 on the queue Fax becomes "cups:Fax/12".
  if (job) *job = "cups:" + queue + "/" + std::to_string(id);
  return ERROR_SUCCESS;
}

}  // namespace kovplat::spool
