#include <cups/cups.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device/cups_library.h"
#include "device/pdf_destination.h"
#include "device/pdf_printer.h"
#include "device/print_server.h"
#include "device/printers.h"
#include "os/file_io.h"
#include "os/temporary_file.h"
#include "os/unique_fd.h"

namespace vekpage {

namespace {

constexpr int kDefaultDpi = 600;
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

std::string ErrnoText(int err) { return std::strerror(err); }

// A queue named "name/instance" is an instance of a queue, as lp -d takes it.
void SplitQueueName(const std::string& queue, std::string& name, std::string& instance) {
  const auto slash = queue.find('/');
  name = queue.substr(0, slash);
  instance = slash == std::string::npos ? "" : queue.substr(slash + 1);
}

cups_dest_t* LookUp(http_t* http, const std::string& name, const std::string& instance) {
  return Cups().cupsGetNamedDest(http, name.empty() ? nullptr : name.c_str(),
                                 instance.empty() ? nullptr : instance.c_str());
}

// Whether the queue's sides-supported holds `sides`.
bool SupportsSides(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, Sides sides) {
  return Cups().cupsCheckDestSupported(http, dest, info, CUPS_SIDES, SidesName(sides)) !=
         0;
}

// printer-state of a queue that is paused (cupsdisable), whose jobs wait.
constexpr char kQueueStopped[] = "5";

// A file of the user's own that has no name: whatever happens to the
// program, the spooled pages vanish with it.
UniqueFd OpenPrivateTempFile() {
  try {
    return OpenUnnamedFile(TemporaryFolder());
  } catch (const ETemporaryFile& e) {
    throw EPrinter("Cannot create file " + e.Name() + ": " + ErrnoText(e.code().value()));
  }
}

// The PWG name of a paper size given by its PWG, PPD ("A4", "Letter") or
// legacy name; empty when it names none.
std::string PwgMediaName(const std::string& name) {
  if (name.empty()) return "";
  const pwg_media_t* media = Cups().pwgMediaForPWG(name.c_str());
  if (media == nullptr) media = Cups().pwgMediaForPPD(name.c_str());
  if (media == nullptr) media = Cups().pwgMediaForLegacy(name.c_str());
  return media != nullptr && media->pwg != nullptr ? media->pwg : "";
}

// IPP's names hold at most 255 bytes: `name` cut short of a UTF-8
// sequence, so that `tail` (the side) always shows.
std::string CutJobName(const std::string& name, const std::string& tail) {
  constexpr std::size_t kMaxName = 255;
  if (name.size() + tail.size() <= kMaxName) return name + tail;
  std::size_t end = kMaxName - tail.size();
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end) + tail;
}

// The pages go to a private temporary file; every Send makes them one
// complete job on the queue, so that the sheets of a first side print while
// the document stays open, and the file is emptied for the pages that follow.
class CupsDestination : public PdfDestination {
 public:
  CupsDestination(std::string queue, std::string media) : media_(std::move(media)) {
    SplitQueueName(queue, name_, instance_);
  }
  ~CupsDestination() override {
    Discard();
    Forget();
  }

  PaperLayout Layout() override {
    Forget();
    if (!server_.Connect()) throw EPrinter(server_.Fault());
    dest_ = LookUp(server_.Http(), name_, instance_);
    if (dest_ == nullptr) {
      if (server_.Failed()) throw EPrinter(server_.Fault());
      throw EPrinter(name_.empty() ? kNoDefaultPrinter : kPrinterNotValid);
    }
    info_ = Cups().cupsCopyDestInfo(server_.Http(), dest_);
    if (info_ == nullptr) {
      const bool failed = server_.Failed();
      const std::string fault = server_.Fault();
      Forget();
      throw EPrinter(failed ? fault : kPrinterNotValid);
    }
    PaperLayout layout;
    cups_size_t size{};
    if (DefaultMedia(size)) {
      layout.width = size.width * kPointsPerHundredthMm;
      layout.height = size.length * kPointsPerHundredthMm;
      layout.left = size.left * kPointsPerHundredthMm;
      layout.top = size.top * kPointsPerHundredthMm;
      layout.right = size.right * kPointsPerHundredthMm;
      layout.bottom = size.bottom * kPointsPerHundredthMm;
    } else {
      // A queue that names no default media: the system's paper with the
      // margins of a typical laser printer.
      const bool letter = DefaultPaper() == Paper::kLetter;
      layout.width = letter ? 612 : 210 / 25.4 * 72;
      layout.height = letter ? 792 : 297 / 25.4 * 72;
      layout.left = layout.top = layout.right = layout.bottom = 18;
    }
    layout.dpi = kDefaultDpi;
    if (ipp_attribute_t* res = Cups().cupsFindDestDefault(server_.Http(), dest_, info_,
                                                          "printer-resolution")) {
      int yres = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int xres = Cups().ippGetResolution(res, 0, &yres, &units);
      if (units == IPP_RES_PER_CM) xres = static_cast<int>(xres * 2.54 + 0.5);
      if (xres > 0 && xres <= 10000) layout.dpi = xres;
    }
    return layout;
  }

  void Open(const std::string& title, const std::string& name, Sides sides) override {
    Discard();
    // The queue may have gone since it was chosen.
    if (dest_ == nullptr) throw EPrinter(kPrinterNotValid);
    if (!server_.Connect()) throw EPrinter(server_.Fault());
    cups_dest_t* again =
        LookUp(server_.Http(), dest_->name, dest_->instance ? dest_->instance : "");
    if (again == nullptr) {
      throw EPrinter(server_.Failed() ? server_.Fault() : kPrinterNotValid);
    }
    const char* state =
        Cups().cupsGetOption("printer-state", again->num_options, again->options);
    const bool paused = state != nullptr && std::strcmp(state, kQueueStopped) == 0;
    Cups().cupsFreeDests(1, again);
    // Refused before the first job: half a document printed one-sided would
    // be paper wasted.
    if (sides != Sides::kOneSided &&
        !SupportsSides(server_.Http(), dest_, info_, sides)) {
      throw ETwoSidedUnsupported(dest_->name);
    }
    sides_ = sides;
    title_ = title;
    name_of_job_ = name;
    sends_ = 0;
    fd_ = OpenPrivateTempFile();
    if (paused && warn_) {
      warn_("The queue " + QueueName() +
            " is paused: the job waits until the queue is resumed");
    }
  }

  void Write(const unsigned char* data, std::size_t size) override {
    if (const int err = WriteAll(fd_.Get(), data, size)) {
      throw EPrinter("Cannot write the print file: " + ErrnoText(err));
    }
  }

  bool SendsOnFlush() const override { return true; }

  void Send(int /*pages*/, bool last) override {
    part_ = sends_ == 0 ? (last ? "the document" : "the first side") : "the second side";
    // The job says which of the document's sides it holds: the queue's
    // list then tells the first side's job from the second's.
    if (name_of_job_.empty()) {
      job_name_ = title_;
    } else {
      const char* side = sends_ > 0                   ? "side 2 of 2"
                         : !last                      ? "side 1 of 2"
                         : sides_ != Sides::kOneSided ? "both sides"
                                                      : "one side";
      job_name_ = CutJobName("vekpage: " + name_of_job_, std::string(" (") + side + ")");
    }
    ++sends_;
    SendJob();
    if (last) {
      Discard();
    } else if (::ftruncate(fd_.Get(), 0) != 0 || ::lseek(fd_.Get(), 0, SEEK_SET) != 0) {
      throw EPrinter("Cannot write the print file: " + ErrnoText(errno));
    }
  }

  void Discard() noexcept override { fd_.Reset(); }

  // The pages drawn so far print when the program ends with a document open.
  bool EndsOnDestroy() const override { return true; }

  void SetWarningHandler(DeviceWarningHandler handler) override {
    warn_ = std::move(handler);
  }

 private:
  // The media chosen for this printer, when the queue has it; else the
  // queue's default media with its margins: the user's own default
  // (lpoptions) first, then the queue's media-default. libcups's
  // cupsGetDestMediaDefault goes by the locale before the queue's default,
  // so it comes last.
  bool DefaultMedia(cups_size_t& size) {
    chosen_media_.clear();
    const std::string wanted = PwgMediaName(media_);
    if (!wanted.empty() &&
        Cups().cupsGetDestMediaByName(server_.Http(), dest_, info_, wanted.c_str(), 0,
                                      &size) &&
        size.width > 0 && size.length > 0) {
      chosen_media_ = size.media;
      return true;
    }
    std::string name;
    if (const char* own =
            Cups().cupsGetOption("media", dest_->num_options, dest_->options)) {
      name = own;
    } else if (ipp_attribute_t* attr =
                   Cups().cupsFindDestDefault(server_.Http(), dest_, info_, "media")) {
      if (const char* value = Cups().ippGetString(attr, 0, nullptr)) name = value;
    }
    if (!name.empty() && name != "auto" &&
        Cups().cupsGetDestMediaByName(server_.Http(), dest_, info_, name.c_str(), 0,
                                      &size) &&
        size.width > 0 && size.length > 0) {
      return true;
    }
    return Cups().cupsGetDestMediaDefault(server_.Http(), dest_, info_, 0, &size) &&
           size.width > 0 && size.length > 0;
  }

  // The queue's name as lp -d takes it.
  std::string QueueName() const {
    if (dest_ == nullptr) return name_;
    std::string name = dest_->name;
    if (dest_->instance != nullptr) name += std::string("/") + dest_->instance;
    return name;
  }

  [[noreturn]] void Refused(int job_id) {
    const ipp_status_t status = Cups().cupsLastError();
    const bool failed = server_.Failed();
    std::string reason = failed ? server_.FaultReason() : Cups().cupsLastErrorString();
    // A queue deleted since it was chosen is no printer any more.
    if (!failed && status == IPP_STATUS_ERROR_NOT_FOUND) throw EPrinter(kPrinterNotValid);
    // A server that is gone or silent would only make the cancel wait too.
    if (job_id > 0 && !failed) Cups().cupsCancelJob2(server_.Http(), nullptr, job_id, 0);
    throw EPrinter("Cannot send " + part_ + " to " + QueueName() + ": " + reason);
  }

  void SendJob() {
    if (::lseek(fd_.Get(), 0, SEEK_SET) != 0) {
      throw EPrinter("Cannot read the print file: " + ErrnoText(errno));
    }
    // The sides as the run chose them and one copy, whatever the queue's
    // defaults: sheets that come back for their second side by hand must
    // leave one-sided.
    cups_option_t* options = nullptr;
    int count = 0;
    count = Cups().cupsAddOption("sides", SidesName(sides_), count, &options);
    count = Cups().cupsAddOption("copies", "1", count, &options);
    // The pages were laid out for the chosen media: the job asks for it.
    if (!chosen_media_.empty()) {
      count = Cups().cupsAddOption("media", chosen_media_.c_str(), count, &options);
    }
    int job_id = 0;
    if (!server_.Connect()) {
      Cups().cupsFreeOptions(count, options);
      Refused(0);
    }
    const ipp_status_t created = Cups().cupsCreateDestJob(
        server_.Http(), dest_, info_, &job_id, job_name_.c_str(), count, options);
    if (created > IPP_STATUS_OK_CONFLICTING || job_id <= 0) {
      Cups().cupsFreeOptions(count, options);
      Refused(job_id);
    }
    const http_status_t started =
        Cups().cupsStartDestDocument(server_.Http(), dest_, info_, job_id,
                                     job_name_.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1);
    Cups().cupsFreeOptions(count, options);
    if (started != HTTP_STATUS_CONTINUE) Refused(job_id);
    std::array<char, 65536> buffer;
    for (;;) {
      const ReadResult got = ReadSome(fd_.Get(), buffer.data(), buffer.size());
      if (got.error != 0) {
        Cups().cupsFinishDestDocument(server_.Http(), dest_, info_);
        Cups().cupsCancelJob2(server_.Http(), nullptr, job_id, 0);
        throw EPrinter("Cannot read the print file: " + ErrnoText(got.error));
      }
      if (got.size == 0) break;
      if (Cups().cupsWriteRequestData(server_.Http(), buffer.data(), got.size) !=
          HTTP_STATUS_CONTINUE) {
        if (!server_.Failed())
          Cups().cupsFinishDestDocument(server_.Http(), dest_, info_);
        Refused(job_id);
      }
    }
    if (Cups().cupsFinishDestDocument(server_.Http(), dest_, info_) >
        IPP_STATUS_OK_CONFLICTING) {
      Refused(job_id);
    }
  }

  void Forget() noexcept {
    if (info_) Cups().cupsFreeDestInfo(info_);
    info_ = nullptr;
    if (dest_) Cups().cupsFreeDests(1, dest_);
    dest_ = nullptr;
  }

  std::string name_;  // empty: the default destination
  std::string instance_;
  std::string media_;         // the media asked for; empty: the queue's default
  std::string chosen_media_;  // the queue's name of that media, once found
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  PrintServerConnection server_;
  std::string title_;
  std::string name_of_job_;  // what the document holds; empty: none said
  std::string job_name_;     // of the job being sent
  Sides sides_ = Sides::kOneSided;
  int sends_ = 0;     // jobs sent of the open document
  std::string part_;  // what the job being sent holds, for its failure
  DeviceWarningHandler warn_;
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<PrinterDevice> MakeCupsPrinter(const std::string& queue,
                                               const std::string& media, int jobs) {
  return std::make_unique<PdfPrinter>(std::make_unique<CupsDestination>(queue, media),
                                      jobs);
}

bool CupsQueuePrintsTwoSided(const std::string& queue, std::string* reason) {
  std::string name;
  std::string instance;
  SplitQueueName(queue, name, instance);
  PrintServerConnection server;
  if (!server.Connect()) {
    if (reason) *reason = server.Fault();
    return false;
  }
  cups_dest_t* dest = LookUp(server.Http(), name, instance);
  if (dest == nullptr) {
    if (reason) {
      *reason = server.Failed() ? server.Fault()
                : name.empty()  ? kNoDefaultPrinter
                                : kPrinterNotValid;
    }
    return false;
  }
  cups_dinfo_t* info = Cups().cupsCopyDestInfo(server.Http(), dest);
  const bool two_sided =
      info != nullptr &&
      SupportsSides(server.Http(), dest, info, Sides::kTwoSidedLongEdge) &&
      SupportsSides(server.Http(), dest, info, Sides::kTwoSidedShortEdge);
  if (!two_sided && reason) {
    *reason = info == nullptr ? (server.Failed() ? server.Fault() : kPrinterNotValid)
                              : ETwoSidedUnsupported(dest->name).what();
  }
  if (info) Cups().cupsFreeDestInfo(info);
  Cups().cupsFreeDests(1, dest);
  return two_sided;
}

std::vector<std::string> CupsQueueNames() {
  std::vector<std::string> names;
  PrintServerConnection server;
  if (!server.Connect()) return names;
  cups_dest_t* dests = nullptr;
  const int count = Cups().cupsGetDests2(server.Http(), &dests);
  for (int i = 0; i < count; ++i) {
    std::string name = dests[i].name;
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    if (dests[i].is_default) {
      names.insert(names.begin(), name);
    } else {
      names.push_back(name);
    }
  }
  Cups().cupsFreeDests(count, dests);
  return names;
}

}  // namespace vekpage
