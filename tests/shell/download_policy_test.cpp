/*
 * Checks the rules that decide who started a download, under which name it is saved, and what the
 * user is told. A suggested name is first made safe and cut to the length bound, then made unique
 * against the folder through a callback, so no real files are needed. The functions take plain
 * strings and keep no state between calls.
 */
#include "shell/rules/download_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace vanto::shell {
namespace {

TEST(DownloadPolicy, TheInitiatorComesFromABlobUrlOrTheReferer) {
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
        {"blob:https://vanto.app/0f1e", "", "https://vanto.app"},
        // The blob's own origin wins over a Referer.
        {"blob:https://ads.example/0f1e", "https://vanto.app/app", "https://ads.example"},
        {"https://vanto.app/files/a.pdf", "https://vanto.app/app?x=1", "https://vanto.app"},
        {"https://vanto.app/files/a.pdf", "https://ads.example/frame", "https://ads.example"},
        // No Referer (left out, or a data: URL) and opaque origins tell nothing.
        {"https://vanto.app/files/a.pdf", "", std::nullopt},
        {"data:text/plain,x", "", std::nullopt},
        {"blob:null/0f1e", "", std::nullopt},
        {"https://vanto.app/a", "not a url", std::nullopt},
        {"https://vanto.app/a", "data:text/html,x", std::nullopt},
    };
    for (const auto& [url, referer, origin] : cases) {
        EXPECT_EQ(download_initiator(url, referer), origin) << url << " " << referer;
    }
}

TEST(DownloadPolicy, SuggestedNamesCannotLeaveTheFolderOrHideTheFile) {
    // Only the part after the last slash or backslash counts, then leading dots go:
    // "../../.bashrc" gives ".bashrc", then "bashrc". If nothing is left, as with "a/" or "...",
    // the name is "download". Control characters are removed, but UTF-8 letters stay. The NUL row
    // passes its length, because a view made from the bare literal would stop at the NUL.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"report.pdf", "report.pdf"},
        {"victim-notes.txt", "victim-notes.txt"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\AppData\\evil.exe", "evil.exe"},
        {".hidden", "hidden"},
        {"...", "download"},
        {"", "download"},
        {"a/", "download"},
        {"  spaced  .txt  ", "spaced  .txt"},
        {"line\nbreak\r\t.txt", "linebreak.txt"},
        {std::string_view("nul\0byte.txt", 12), "nulbyte.txt"},
        {"del\x7F.txt", "del.txt"},
        {"trailing.", "trailing"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
}

TEST(DownloadPolicy, LongNamesAreCutOnACharacterWithTheirExtension) {
    const std::string stem(300, 'a');
    // 251 letters and the 4 bytes of ".pdf" make 255; the stem is shortened, never the extension.
    EXPECT_EQ(safe_download_name(stem + ".pdf"), std::string(251, 'a') + ".pdf");
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // two bytes each
    const std::string cut = safe_download_name(accents + ".txt");
    EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
    // 251 bytes would be free for the stem, but that splits a two-byte letter, so the cut falls
    // back to 250.
    EXPECT_EQ(cut, accents.substr(0, 250) + ".txt");
}

TEST(DownloadPolicy, AnExistingFileIsNeverReplaced) {
    // The number goes before the last extension only, hence "archive.tar (1).gz", and counting
    // goes on past names that are taken: "notes (1).txt" exists, so 2 is next.
    std::set<std::string> folder = {"notes.txt", "notes (1).txt", "archive", "archive.tar.gz"};
    const auto exists = [&folder](const std::string& name) { return folder.contains(name); };
    EXPECT_EQ(unique_download_name("new.txt", exists), "new.txt");
    EXPECT_EQ(unique_download_name("notes.txt", exists), "notes (2).txt");
    EXPECT_EQ(unique_download_name("archive", exists), "archive (1)");
    EXPECT_EQ(unique_download_name("archive.tar.gz", exists), "archive.tar (1).gz");
    // A full folder gives up rather than replace.
    EXPECT_EQ(unique_download_name("x.txt", [](const std::string&) { return true; }), std::nullopt);
    // The numbered name keeps within the bound.
    const std::string longest = std::string(251, 'b') + ".txt";
    // The name already has 255 bytes, so the four of " (1)" must be taken from its stem. Only the
    // unnumbered name exists, so the first number is free.
    const auto numbered = unique_download_name(longest, [&longest](const std::string& n) { return n == longest; });
    ASSERT_TRUE(numbered);
    EXPECT_LE(numbered->size(), kMaxDownloadNameBytes);
    EXPECT_TRUE(numbered->ends_with(" (1).txt"));
}

TEST(DownloadPolicy, TheNoticesSayWhereTheFileWentOrThatItDidNot) {
    EXPECT_EQ(download_notice_title(), "Download saved");
    // The notice takes the name the file finally got, number included, so the user can find it in
    // the folder.
    EXPECT_EQ(download_notice_body("notes (1).txt", "/home/ada/Downloads"),
              "notes (1).txt was saved in /home/ada/Downloads");
    EXPECT_EQ(download_failed_title(), "Download failed");
    EXPECT_EQ(download_failed_body("notes.txt", "/home/ada/Downloads"),
              "notes.txt could not be saved in /home/ada/Downloads");
}

}  // namespace
}  // namespace vanto::shell
