#pragma once

// The names the running downloads are being saved under. A name is chosen
// when a download starts and its file appears only as the data arrives, so
// the folder alone cannot tell two downloads of one name apart: each holds
// its name here until it ends, and the next one of that name takes
// "name (1)". Shared by every window of the engine (downloads outlive their
// window); the search may run on a worker thread, so it is safe from any.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vanto::shell {

class DownloadNames {
    struct Held {
        std::mutex lock;
        std::set<std::string> names;
    };

public:
    // A name held until the reservation ends (the download ended, or was
    // given up); it may outlive the DownloadNames.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept = default;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        const std::string& name() const noexcept { return name_; }

    private:
        friend class DownloadNames;
        Reservation(std::shared_ptr<Held> held, std::string name) : held_(std::move(held)), name_(std::move(name)) {}
        void release() noexcept;

        std::shared_ptr<Held> held_;
        std::string name_;
    };

    // Whether a file of `name` is in the folder already (anything counts).
    using OnDisk = std::function<bool(const std::string& name)>;

    // The first name of `wanted`, "wanted (1)", ... that is neither on disk nor
    // held, now held; nothing when none of them is free.
    std::optional<Reservation> reserve(const std::string& wanted, const OnDisk& on_disk);

private:
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace vanto::shell
