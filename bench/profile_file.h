// The profile file of the profile measures: 20 sections of 50 keys ("[SectionNN]",
// "KeyNNN=value-NN-NNN"), in a directory of its own that goes with the object.
#pragma once

#include <filesystem>
#include <string>

namespace vkbbench {

// The key that the read measures look up, and the value the file gives it.
inline constexpr char kSection[] = "Section10";
inline constexpr char kKey[] = "Key025";
inline constexpr char kValue[] = "value-10-025";

class ProfileFile {
  public:
    ProfileFile();
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    bool Ready() const { return !path_.empty(); }
    const char* Path() const { return path_.c_str(); }

    // Waits until the file is older than the profile cache's racy-timestamp window (a few
    // clock ticks of the file system), after which a read of it can trust its stamp.
    void Age() const;

    // Sets the file's times to now: it is then younger than that window again.
    void Touch() const;

  private:
    std::filesystem::path directory_;
    std::string path_;
};

}  // namespace vkbbench
