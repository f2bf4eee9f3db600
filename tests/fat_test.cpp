// The FAT writer against volumes made by mkfs.fat, read back with mtools and
// checked with fsck.fat: FAT16 and FAT32, bare and in an MBR partition, empty,
// nearly full and fragmented, with device faults, and damaged boot sectors.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fat/fat.h"
#include "tests/support.h"

namespace {

// The card: an image file, with a count of write calls, an optional fault and
// the highest sector ever written.
struct Card {
    int fd = -1;
    u32 write_calls = 0;
    u32 fail_call = ~0u;      // this write call fails, once
    bool fail_from = false;   // ... or with every one after it
    u32 highest_written = 0;
    bool recording = false;                   // keep what each written sector held before
    std::map<u32, std::array<u8, 512>> before;
};
Card card;

// Puts back what the sectors written since recording began held.
void card_undo() {
    for (const auto& [sector, bytes] : card.before)
        EXPECT_EQ(pwrite(card.fd, bytes.data(), 512, off_t(sector) * 512), 512);
    card.before.clear();
}

bool card_read(u32 sector, u32 count, void* buffer) {
    const ssize_t size = ssize_t(count) * 512;
    return pread(card.fd, buffer, size_t(size), off_t(sector) * 512) == size;
}

bool card_write(u32 sector, u32 count, const void* buffer) {
    const u32 call = card.write_calls++;
    if (call == card.fail_call || (card.fail_from && call > card.fail_call)) return false;
    const ssize_t size = ssize_t(count) * 512;
    for (u32 i = 0; card.recording && i < count; i++)
        if (!card.before.count(sector + i) && !card_read(sector + i, 1, card.before[sector + i].data())) return false;
    if (count && sector + count - 1 > card.highest_written) card.highest_written = sector + count - 1;
    return pwrite(card.fd, buffer, size_t(size), off_t(sector) * 512) == size;
}

const SectorDevice CARD{card_read, card_write};

struct Output {
    int status;
    std::string text;
};

Output run(const std::string& command) {
    Output out{-1, {}};
    FILE* pipe = popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string pattern(u32 size, u32 seed) {
    std::string data(size, '\0');
    u32 x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return data;
}

const u32 SHOT_SIZE = 147510;

// What the screenshot does: a temporary file written in the C library's
// 1 KB pieces, closed, renamed over the picture, removed on failure.
int save(const char* name, const std::string& data) {
    const int handle = fat_create("shot.tmp");
    if (handle < 0) return handle;
    int error = 0;
    for (size_t at = 0; at < data.size() && !error; at += 1024) {
        const u32 piece = u32(std::min<size_t>(1024, data.size() - at));
        const int n = fat_write(handle, data.data() + at, piece);
        if (n < 0) error = n;
    }
    const int closed = fat_close(handle);
    if (!error) error = closed;
    if (!error) error = fat_rename("shot.tmp", name);
    if (error) fat_remove("shot.tmp");
    return error;
}

struct Layout {
    const char* name;
    int fat;           // 16 or 32
    u32 kilobytes;     // the volume
    u32 offset;        // the partition's first sector, 0 for a bare volume
    const char* options = "";
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const Layout LAYOUTS[] = {
    {"Fat16", 16, 16 * 1024, 0},
    {"Fat32", 32, 64 * 1024, 0},
    {"Fat16InPartition", 16, 16 * 1024, 2048},
    {"Fat32InPartition", 32, 64 * 1024, 63},
    {"Fat32OneFatBigClusters", 32, 128 * 1024, 0, "-f 1 -s 2"},
};

void write_mbr(const std::string& image, u32 start, u32 sectors, u8 type) {
    u8 mbr[512] = {};
    u8* entry = mbr + 446;
    entry[1] = entry[2] = entry[3] = entry[5] = entry[6] = entry[7] = 0xFF;   // no CHS addresses
    entry[4] = type;
    std::memcpy(entry + 8, &start, 4);
    std::memcpy(entry + 12, &sectors, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(mbr), 512);
}

// A card image made by mkfs.fat (and an MBR of ours for a partition), mounted.
class CardImage : public ::testing::Test {
protected:
    // The image without mounting it; false when mkfs.fat failed.
    void make(const Layout& l, u8 partition_type = 0) {
        layout = l;
        dir = make_temp_dir();
        image = dir + "/card.img";
        const u32 sectors = l.kilobytes * 2;
        std::filesystem::resize_file(make_empty(image), u64(l.offset + sectors) * 512);
        const std::string offset = l.offset ? " --offset " + std::to_string(l.offset) : "";
        const Output mkfs = run("mkfs.fat -F " + std::to_string(l.fat) + " " + l.options + offset + " " + image + " " +
                                std::to_string(l.kilobytes));
        ASSERT_EQ(mkfs.status, 0) << mkfs.text;
        if (l.offset) write_mbr(image, l.offset, sectors, partition_type ? partition_type : l.fat == 16 ? 0x0E : 0x0C);
        mtools_image = image + (l.offset ? "@@" + std::to_string(u64(l.offset) * 512) : "");
        card = Card{};
        card.fd = open(image.c_str(), O_RDWR);
        ASSERT_GE(card.fd, 0);
    }
    void make_mounted(const Layout& l) {
        ASSERT_NO_FATAL_FAILURE(make(l));
        ASSERT_EQ(fat_mount(&CARD), 0);
    }
    void TearDown() override {
        fat_unmount();
        if (card.fd >= 0) close(card.fd);
        card = Card{};
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    static std::string make_empty(const std::string& path) {
        std::ofstream(path, std::ios::binary);
        return path;
    }
    // fsck.fat -n on the volume (a partition is copied out first, sparse:
    // fsck.fat takes no offset); the card is mounted again afterwards.
    void expect_clean() {
        fat_unmount();
        std::string volume = image;
        if (layout.offset) {
            volume = dir + "/volume.img";
            copy_sparse(image, u64(layout.offset) * 512, volume);
        }
        const Output fsck = run("fsck.fat -n " + volume);
        EXPECT_EQ(fsck.status, 0) << fsck.text;
        EXPECT_EQ(fsck.text.find("\n", fsck.text.find("\n") + 1), fsck.text.rfind("\n"))
            << "fsck.fat said more than its summary:\n" << fsck.text;
        ASSERT_EQ(fat_mount(&CARD), 0);
    }
    static void copy_sparse(const std::string& from, u64 offset, const std::string& to) {
        const int in = open(from.c_str(), O_RDONLY), out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static char block[65536];
        static const char zeros[65536] = {};
        u64 at = offset;
        for (ssize_t n; (n = pread(in, block, sizeof block, off_t(at))) > 0; at += u64(n))
            if (std::memcmp(block, zeros, size_t(n)) != 0) {
                EXPECT_EQ(pwrite(out, block, size_t(n), off_t(at - offset)), n);
            }
        EXPECT_EQ(ftruncate(out, off_t(at - offset)), 0);
        close(in);
        close(out);
    }
    std::string read_back(const std::string& name) {
        const Output out = run("mtype -i " + mtools_image + " ::" + name);
        return out.status == 0 ? out.text : "(" + name + " unreadable: " + out.text + ")";
    }
    u64 free_bytes() {
        const Output out = run("mdir -i " + mtools_image + " ::");
        const size_t end = out.text.rfind(" bytes free");
        std::string digits;
        for (size_t i = out.text.rfind('\n', end) + 1; i < end; i++)
            if (std::isdigit(u8(out.text[i]))) digits += out.text[i];
        return digits.empty() ? 0 : std::stoull(digits);
    }
    std::string listing() { return run("mdir -b -i " + mtools_image + " ::").text; }
    std::vector<std::string> sorted_listing() {
        std::vector<std::string> names;
        const std::string text = listing();
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            names.push_back(text.substr(at, end - at));
        std::sort(names.begin(), names.end());
        return names;
    }
    void mtools(const std::string& command) {
        const Output out = run(command);
        ASSERT_EQ(out.status, 0) << command << "\n" << out.text;
    }
    void expect_last_sector_untouched() {
        EXPECT_LT(card.highest_written, layout.offset + layout.kilobytes * 2 - 1);
    }

    Layout layout{};
    std::string dir, image, mtools_image;
};

class FatVolume : public CardImage, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override { make_mounted(GetParam()); }
};

TEST_P(FatVolume, ASecondSaveReplacesTheFirstAndFreesItsClusters) {
    const u64 empty = free_bytes();
    const std::string first = pattern(SHOT_SIZE, 1), second = pattern(SHOT_SIZE, 2);
    ASSERT_EQ(save("shot.bmp", first), 0);
    expect_clean();
    EXPECT_EQ(read_back("SHOT.BMP"), first);
    const u64 after_first = free_bytes();
    EXPECT_LT(after_first, empty - SHOT_SIZE);

    ASSERT_EQ(save("shot.bmp", second), 0);
    expect_clean();
    EXPECT_EQ(read_back("SHOT.BMP"), second);
    EXPECT_EQ(free_bytes(), after_first);
    EXPECT_EQ(listing(), "::/SHOT.BMP\n");
    expect_last_sector_untouched();
}

// Small files first, then one filling the rest, then every other small file
// deleted: the free space is 50 holes of 4 KB.
TEST_P(FatVolume, NearlyFullAndFragmented) {
    fat_unmount();
    std::vector<std::string> names;
    std::string files;
    for (int i = 0; i < 100; i++) {
        names.push_back(dir + "/S" + std::to_string(i) + ".DAT");
        std::ofstream(names.back(), std::ios::binary) << pattern(4096, i + 10);
        files += " " + names.back();
    }
    mtools("mcopy -i " + mtools_image + files + " ::");
    std::filesystem::resize_file(make_empty(dir + "/FILLER.DAT"), free_bytes());
    mtools("mcopy -i " + mtools_image + " " + dir + "/FILLER.DAT ::");
    ASSERT_EQ(free_bytes(), 0u);
    std::string odd;
    for (int i = 0; i < 100; i += 2) odd += " ::S" + std::to_string(i) + ".DAT";
    mtools("mdel -i " + mtools_image + odd);
    ASSERT_EQ(free_bytes(), 50u * 4096);

    ASSERT_EQ(fat_mount(&CARD), 0);
    const std::string first = pattern(SHOT_SIZE, 3);
    ASSERT_EQ(save("shot.bmp", first), 0);
    expect_clean();
    EXPECT_EQ(read_back("SHOT.BMP"), first);
    for (int i = 0; i < 100; i += 2) odd.append(" ::S").append(std::to_string(i)).append(".DAT");

    // No room for a second picture beside the first: the first stays.
    const u64 free = free_bytes();
    EXPECT_EQ(save("shot.bmp", pattern(SHOT_SIZE, 4)), -ENOSPC);
    expect_clean();
    EXPECT_EQ(read_back("SHOT.BMP"), first);
    EXPECT_EQ(free_bytes(), free);
    expect_last_sector_untouched();
}

// One write call failing anywhere in a save (data, FAT, directory, FSInfo,
// the rename), each time from the same volume: the picture is the old one or,
// when the switch was made, the new one, whole; the volume is clean.
// Run with the picture's and the temporary's entries in one directory sector
// (the rename is one write) and in two (it is two).
class FatFaults : public CardImage, public ::testing::WithParamInterface<std::tuple<Layout, bool>> {
protected:
    void SetUp() override { make_mounted(std::get<0>(GetParam())); }

    // `old` saved over an earlier picture (the volume has holes), then a save
    // of `next` recorded; the write calls to fail: the first two, the middle
    // one and the last 24 of that save.
    std::vector<u32> fault_points(const std::string& old, const std::string& next) {
        EXPECT_EQ(save("shot.bmp", pattern(SHOT_SIZE, 99)), 0);   // the first entry
        for (int i = 1; std::get<1>(GetParam()) && i < 16; i++) {   // the rest of its sector
            const int handle = fat_create(std::string("f").append(std::to_string(i)).c_str());
            EXPECT_EQ(fat_close(handle), 0);
        }
        EXPECT_EQ(save("shot.bmp", old), 0);
        card.recording = true;
        card.write_calls = 0;
        EXPECT_EQ(save("shot.bmp", next), 0);
        const u32 calls = card.write_calls;
        files = sorted_listing();
        std::vector<u32> points = {0, 1, calls / 2};
        for (u32 back = 1; back <= 24 && back < calls; back++) points.push_back(calls - back);
        return points;
    }
    // The recorded save again, from the same volume, with write call `fault`
    // failing (and every one after it when `dead`); the card is unmounted after.
    int save_failing(u32 fault, bool dead, const std::string& next) {
        fat_unmount();
        card_undo();
        if (fat_mount(&CARD) != 0) return -1000;
        card.write_calls = 0;
        card.fail_call = fault;
        card.fail_from = dead;
        const int result = save("shot.bmp", next);
        fat_unmount();
        card.fail_call = ~0u;
        card.fail_from = false;
        return result;
    }
    std::vector<std::string> files;   // the names in the directory after the save
};

TEST_P(FatFaults, ADeviceFaultLeavesTheOldPictureOrTheNewOneWhole) {
    const std::string old = pattern(SHOT_SIZE, 5), next = pattern(SHOT_SIZE, 6);
    for (u32 fault : fault_points(old, next)) {
        SCOPED_TRACE("failing write call " + std::to_string(fault));
        const int result = save_failing(fault, false, next);
        expect_clean();
        const std::string now = read_back("SHOT.BMP");
        if (result == 0) EXPECT_EQ(now, next);
        else EXPECT_TRUE(now == old || now == next) << "neither picture, result " << result;
        EXPECT_EQ(sorted_listing(), files);
    }
}

// The card stops taking writes part-way, as when the power goes: the picture
// is the old one or the new one, whole, and fsck.fat finds at most clusters
// no file uses (space lost, nothing damaged). A rename whose two entries lie
// in two sectors takes two writes; cut between them, both pictures are kept,
// whole, under the one name, until fsck.fat renames one.
TEST_P(FatFaults, APowerCutLeavesWholePicturesAndOnlyLostClusters) {
    const std::string old = pattern(SHOT_SIZE, 7), next = pattern(SHOT_SIZE, 8);
    u32 duplicates = 0;
    for (u32 cut : fault_points(old, next)) {
        SCOPED_TRACE("writes failing from call " + std::to_string(cut));
        save_failing(cut, true, next);
        const std::string now = read_back("SHOT.BMP");   // mtype reads every entry of the name
        const bool both = now == next + old || now == old + next;
        EXPECT_TRUE(now == old || now == next || both) << "neither picture: " << now.size() << " bytes";
        duplicates += both;
        const Output fsck = run("fsck.fat -n " + image);
        std::string damage;   // lines other than lost clusters, a stale free count or a stale FAT copy
        bool benign = true;   // an indented line continues the one before
        for (size_t at = 0, end; (end = fsck.text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = fsck.text.substr(at, end - at);
            if (!line.starts_with("  "))
                benign = line.empty() || line.starts_with("fsck.fat ") || line.starts_with(image + ":") ||
                         line.starts_with("Reclaimed ") || line.starts_with("Free cluster summary wrong") ||
                         line.starts_with("FATs differ but appear to be intact") ||
                         line == "Leaving filesystem unchanged." || (both && line == "/SHOT.BMP");
            if (!benign) damage += line + "\n";
        }
        EXPECT_EQ(damage, "") << fsck.text;
    }
    EXPECT_EQ(duplicates, std::get<1>(GetParam()) ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(BareLayouts, FatFaults,
                         ::testing::Combine(::testing::Values(LAYOUTS[0], LAYOUTS[1], LAYOUTS[4]), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Layout, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "EntriesInTwoSectors" : "EntriesInOneSector");
                         });

// A volume written full through one file: -ENOSPC, nothing kept, every cluster
// free again, the old file and the volume's last sector untouched.
TEST_P(FatVolume, WritingPastAFullVolumeKeepsTheOldFile) {
    const std::string old = pattern(5000, 7);
    int handle = fat_create("data.bin");
    ASSERT_EQ(fat_write(handle, old.data(), u32(old.size())), int(old.size()));
    ASSERT_EQ(fat_close(handle), 0);
    expect_clean();
    const u64 free = free_bytes();

    handle = fat_create("data.bin");
    const std::string block = pattern(65536, 8);
    int result = 0;
    for (u64 written = 0; result >= 0 && written <= free; written += block.size())
        result = fat_write(handle, block.data(), u32(block.size()));
    EXPECT_EQ(result, -ENOSPC);
    EXPECT_EQ(fat_write(handle, block.data(), 1), -ENOSPC);   // the file stays failed
    EXPECT_EQ(fat_close(handle), -ENOSPC);
    expect_clean();
    EXPECT_EQ(read_back("DATA.BIN"), old);
    EXPECT_EQ(free_bytes(), free);
    expect_last_sector_untouched();
}

// Entries with long names made by mtools: replacing the file keeps its long
// name valid, renaming or removing it deletes the long name with it.
TEST_P(FatVolume, LongNamesStayValidOrGoWithTheirFile) {
    fat_unmount();
    std::ofstream(dir + "/a", std::ios::binary) << "first long";
    std::ofstream(dir + "/b", std::ios::binary) << "second long";
    mtools("mcopy -i " + mtools_image + " " + dir + "/a \"::A long first name.bmp\"");
    mtools("mcopy -i " + mtools_image + " " + dir + "/b \"::The second long name.txt\"");
    ASSERT_EQ(fat_mount(&CARD), 0);

    const int handle = fat_create("alongf~1.bmp");
    ASSERT_GE(handle, 0);
    ASSERT_EQ(fat_write(handle, "replaced", 8), 8);
    ASSERT_EQ(fat_close(handle), 0);
    expect_clean();
    EXPECT_EQ(read_back("\"A long first name.bmp\""), "replaced");

    ASSERT_EQ(fat_rename("THESEC~1.TXT", "plain.txt"), 0);
    expect_clean();
    EXPECT_EQ(read_back("PLAIN.TXT"), "second long");

    ASSERT_EQ(fat_rename("plain.txt", "ALONGF~1.BMP"), 0);   // over the long-named file
    expect_clean();
    EXPECT_EQ(listing(), "::/ALONGF~1.BMP\n");
    EXPECT_EQ(read_back("ALONGF~1.BMP"), "second long");

    ASSERT_EQ(fat_remove("alongf~1.bmp"), 0);
    expect_clean();
    EXPECT_EQ(listing(), "");
}

// A root directory with no free entry: FAT16's is refused, FAT32's grows.
TEST_P(FatVolume, AFullRootDirectory) {
    fat_unmount();
    std::vector<u8> sector(512);
    ASSERT_TRUE(card_read(layout.offset, 1, sector.data()));
    const u32 per_cluster = sector[13];
    const u32 entries = layout.fat == 16 ? u32(sector[17] | sector[18] << 8) : per_cluster * 16;
    std::string files;
    for (u32 i = 0; i < entries; i++) {
        const std::string name = dir + "/F" + std::to_string(i) + ".TXT";
        std::ofstream(name, std::ios::binary) << i;
        files += " " + name;
    }
    mtools("mcopy -i " + mtools_image + files + " ::");
    ASSERT_EQ(fat_mount(&CARD), 0);

    const std::string data = pattern(3000, 9);
    if (layout.fat == 16) {
        EXPECT_EQ(fat_create("new.txt"), -ENOSPC);
        EXPECT_EQ(save("F0.TXT", data), -ENOSPC);   // its temporary has no room either
        const int handle = fat_create("F1.TXT");    // but an existing entry can be replaced
        ASSERT_GE(handle, 0);
        ASSERT_EQ(fat_write(handle, data.data(), u32(data.size())), int(data.size()));
        ASSERT_EQ(fat_close(handle), 0);
        expect_clean();
        EXPECT_EQ(read_back("F1.TXT"), data);
    } else {
        ASSERT_EQ(save("shot.bmp", data), 0);
        expect_clean();
        EXPECT_EQ(read_back("SHOT.BMP"), data);
        EXPECT_EQ(read_back("F" + std::to_string(entries - 1) + ".TXT"), std::to_string(entries - 1));
    }
}

// Names as the program gives them: 8.3, stored upper-cased; anything else refused.
TEST_F(CardImage, NamesAreEightThreeAndUpperCasedOnDisk) {
    ASSERT_NO_FATAL_FAILURE(make_mounted(LAYOUTS[0]));
    struct Case { const char* name; const char* on_disk; };   // nullptr: -EINVAL
    const Case cases[] = {
        {"shot.bmp", "SHOT    BMP"}, {"README", "README     "}, {"a.b", "A       B  "},
        {"12345678.123", "12345678123"}, {"x~1.t$t", "X~1     T$T"}, {"{a}-b_c!.@#%", "{A}-B_C!@#%"},
        {"", nullptr}, {".bmp", nullptr}, {"shot.", nullptr}, {"toolongna.bmp", nullptr}, {"shot.bmpx", nullptr},
        {"a.b.c", nullptr}, {"sp ace.bmp", nullptr}, {"dir/shot.bmp", nullptr}, {"/shot.bmp", nullptr},
        {"shot*.bmp", nullptr}, {"sh\xC3\xA9.bmp", nullptr}, {"a+b.txt", nullptr}, {"..", nullptr},
    };
    for (const Case& c : cases) {
        const int handle = fat_create(c.name);
        if (!c.on_disk) {
            EXPECT_EQ(handle, -EINVAL) << c.name;
            EXPECT_EQ(fat_rename("a.b", c.name), -EINVAL) << c.name;
            continue;
        }
        ASSERT_GE(handle, 0) << c.name;
        ASSERT_EQ(fat_write(handle, c.name, u32(std::strlen(c.name))), int(std::strlen(c.name)));
        ASSERT_EQ(fat_close(handle), 0) << c.name;
    }
    EXPECT_EQ(fat_create(nullptr), -EINVAL);
    expect_clean();

    // The root directory's entries as written.
    std::vector<std::string> names;
    u8 boot[512], entries[512];
    ASSERT_TRUE(card_read(0, 1, boot));
    const u32 root = u32(boot[14] | boot[15] << 8) + boot[16] * u32(boot[22] | boot[23] << 8);
    ASSERT_TRUE(card_read(root, 1, entries));
    for (int i = 0; i < 16 && entries[i * 32]; i++) names.emplace_back(reinterpret_cast<char*>(entries + i * 32), 11);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (c.on_disk) {
            expected.push_back(c.on_disk);
            EXPECT_EQ(read_back(std::string("'") + c.name + "'"), c.name);   // mtools matches any case
        }
    EXPECT_EQ(names, expected);
}

// What a caller can get wrong, and what it finds on the volume.
TEST_F(CardImage, CallerErrors) {
    ASSERT_NO_FATAL_FAILURE(make(LAYOUTS[1]));
    EXPECT_EQ(fat_create("a.txt"), -ENODEV);   // not mounted
    EXPECT_EQ(fat_remove("a.txt"), -ENODEV);
    EXPECT_EQ(fat_rename("a.txt", "b.txt"), -ENODEV);
    EXPECT_EQ(fat_mount(nullptr), -EINVAL);
    std::ofstream(dir + "/r", std::ios::binary) << "read only";
    mtools("mmd -i " + image + " ::FOLDER");
    mtools("mcopy -i " + image + " " + dir + "/r ::LOCKED.TXT");
    mtools("mattrib -i " + image + " +r ::LOCKED.TXT");
    ASSERT_EQ(fat_mount(&CARD), 0);

    EXPECT_EQ(fat_write(0, "x", 1), -EBADF);
    EXPECT_EQ(fat_close(-1), -EBADF);
    EXPECT_EQ(fat_close(FAT_MAX_FILES), -EBADF);
    EXPECT_EQ(fat_create("folder"), -EISDIR);
    EXPECT_EQ(fat_remove("folder"), -EISDIR);
    EXPECT_EQ(fat_rename("folder", "x.txt"), -EISDIR);
    EXPECT_EQ(fat_create("locked.txt"), -EACCES);
    EXPECT_EQ(fat_remove("locked.txt"), -EACCES);
    EXPECT_EQ(fat_remove("none.txt"), -ENOENT);
    EXPECT_EQ(fat_rename("none.txt", "a.txt"), -ENOENT);

    // Files open at once, one of them empty, one renamed onto itself.
    int handles[FAT_MAX_FILES];
    for (int i = 0; i < FAT_MAX_FILES; i++) ASSERT_GE(handles[i] = fat_create(("f" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(fat_create("extra"), -EMFILE);
    for (int i = 1; i < FAT_MAX_FILES; i++) ASSERT_EQ(fat_write(handles[i], "open at once", 12), 12);
    for (int i = 0; i < FAT_MAX_FILES; i++) ASSERT_EQ(fat_close(handles[i]), 0);
    EXPECT_EQ(fat_close(handles[0]), -EBADF);   // already closed
    EXPECT_EQ(fat_rename("f1", "F1"), 0);
    EXPECT_EQ(fat_rename("f1", "locked.txt"), -EACCES);
    EXPECT_EQ(fat_rename("f1", "folder"), -EISDIR);
    expect_clean();
    EXPECT_EQ(read_back("F0"), "");
    for (int i = 1; i < FAT_MAX_FILES; i++) EXPECT_EQ(read_back("F" + std::to_string(i)), "open at once");
    EXPECT_EQ(read_back("LOCKED.TXT"), "read only");

    // A file still open at unmount is dropped with its clusters.
    const u64 free = free_bytes();
    const int handle = fat_create("dropped");
    ASSERT_EQ(fat_write(handle, pattern(9000, 1).data(), 9000), 9000);
    fat_unmount();
    expect_clean();
    EXPECT_EQ(free_bytes(), free);
    EXPECT_EQ(fat_close(handle), -EBADF);
}

// FSInfo's free count may be marked unknown; it stays so rather than turn into
// a wrong number, while the hint follows the allocation.
TEST_F(CardImage, AnUnknownFreeCountStaysUnknown) {
    ASSERT_NO_FATAL_FAILURE(make(LAYOUTS[1]));
    const u32 unknown = 0xFFFFFFFF;
    ASSERT_EQ(pwrite(card.fd, &unknown, 4, 512 + 488), 4);
    ASSERT_EQ(fat_mount(&CARD), 0);
    ASSERT_EQ(save("shot.bmp", pattern(SHOT_SIZE, 1)), 0);
    fat_unmount();
    u8 fsinfo[512];
    ASSERT_TRUE(card_read(1, 1, fsinfo));
    EXPECT_EQ(u32(fsinfo[488] | fsinfo[489] << 8 | fsinfo[490] << 16 | u32(fsinfo[491]) << 24), unknown);
    const u32 hint = u32(fsinfo[492] | fsinfo[493] << 8 | fsinfo[494] << 16 | u32(fsinfo[495]) << 24);
    EXPECT_GT(hint, SHOT_SIZE / 512 + 2);   // past the picture's clusters (the root is cluster 2)
    const Output fsck = run("fsck.fat -n " + image);
    EXPECT_EQ(fsck.status, 0) << fsck.text;
    EXPECT_NE(fsck.text.find("Free cluster summary uninitialized"), std::string::npos) << fsck.text;
    EXPECT_EQ(read_back("SHOT.BMP"), pattern(SHOT_SIZE, 1));
}

// A device may move sectors by DMA: every buffer it is handed starts on a
// 32-byte boundary (whole cache lines), and a caller's data it cannot reach
// (on the handheld, the data TCM) goes through the writer's own buffers.
namespace {
std::vector<std::uintptr_t> device_buffers;
std::uintptr_t unreachable_start = 0, unreachable_end = 0;
bool recording_read(u32 sector, u32 count, void* buffer) {
    device_buffers.push_back(reinterpret_cast<std::uintptr_t>(buffer));
    return card_read(sector, count, buffer);
}
bool recording_write(u32 sector, u32 count, const void* buffer) {
    device_buffers.push_back(reinterpret_cast<std::uintptr_t>(buffer));
    return card_write(sector, count, buffer);
}
bool reaches(const void* buffer) {
    const auto at = reinterpret_cast<std::uintptr_t>(buffer);
    return at < unreachable_start || at >= unreachable_end;
}
}

TEST_F(CardImage, DeviceBuffersAreAlignedAndReachable) {
    struct Case {
        const char* what;
        size_t offset;      // of the caller's data from a 32-byte boundary
        bool unreachable;   // the device cannot reach the caller's data
    };
    const Case cases[] = {{"aligned", 0, false}, {"4-byte aligned only", 4, false}, {"aligned but unreachable", 0, true}};
    const SectorDevice device{recording_read, recording_write, reaches};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(make(LAYOUTS[1]));
        ASSERT_EQ(fat_mount(&device), 0);
        alignas(32) static char storage[SHOT_SIZE + 64];
        char* data = storage + c.offset;
        const std::string picture = pattern(SHOT_SIZE, 5);
        std::memcpy(data, picture.data(), SHOT_SIZE);
        unreachable_start = c.unreachable ? reinterpret_cast<std::uintptr_t>(storage) : 0;
        unreachable_end = c.unreachable ? unreachable_start + sizeof storage : 0;
        device_buffers.clear();
        const int handle = fat_create("shot.bmp");
        ASSERT_GE(handle, 0);
        ASSERT_EQ(fat_write(handle, data, SHOT_SIZE), int(SHOT_SIZE));
        ASSERT_EQ(fat_close(handle), 0);
        fat_unmount();
        bool straight = false;
        for (const std::uintptr_t at : device_buffers) {
            EXPECT_EQ(at % 32, 0u);
            EXPECT_TRUE(reaches(reinterpret_cast<const void*>(at)));
            straight = straight || (at >= reinterpret_cast<std::uintptr_t>(storage) && at < reinterpret_cast<std::uintptr_t>(storage) + sizeof storage);
        }
        EXPECT_EQ(straight, c.offset == 0 && !c.unreachable) << "whole sectors go straight from a buffer the device takes";
        EXPECT_EQ(read_back("SHOT.BMP"), picture);
        TearDown();
    }
}

// A FAT32 volume without a valid FSInfo sector is legal: it is mounted with
// the free count unknown and saved on as any other (a picture replaced, its
// old clusters freed), and whatever sits where FSInfo would be is left alone.
TEST_F(CardImage, WithoutAValidFsinfoSector) {
    struct Case {
        const char* what;
        u32 at;   // byte offset in the image of the change
        std::vector<u8> bytes;
    };
    const Case cases[] = {
        {"FSInfo field 0", 48, {0, 0}},
        {"FSInfo field 0xFFFF", 48, {0xFF, 0xFF}},
        {"FSInfo field past the reserved sectors", 48, {0xFF, 0}},
        {"FSInfo sector without its signatures", 512, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(make(LAYOUTS[1]));
        ASSERT_EQ(pwrite(card.fd, c.bytes.data(), c.bytes.size(), c.at), ssize_t(c.bytes.size()));
        u8 boot[512], fsinfo_before[512], fsinfo_after[512];
        ASSERT_TRUE(card_read(0, 1, boot));
        ASSERT_TRUE(card_read(1, 1, fsinfo_before));
        const u64 free_before = free_bytes(), cluster = u64(boot[13]) * 512;
        ASSERT_EQ(fat_mount(&CARD), 0);
        ASSERT_EQ(save("shot.bmp", pattern(SHOT_SIZE, 2)), 0);
        ASSERT_EQ(save("shot.bmp", pattern(SHOT_SIZE, 3)), 0);
        fat_unmount();
        ASSERT_TRUE(card_read(1, 1, fsinfo_after));
        EXPECT_EQ(std::memcmp(fsinfo_before, fsinfo_after, 512), 0) << "the FSInfo sector was written";
        EXPECT_EQ(read_back("SHOT.BMP"), pattern(SHOT_SIZE, 3));
        EXPECT_EQ(free_before - free_bytes(), (SHOT_SIZE + cluster - 1) / cluster * cluster) << "clusters lost or shared";
        TearDown();
    }
}

// Damaged or unknown layouts: refused at mount with nothing written.
TEST_F(CardImage, UnknownOrDamagedLayoutsAreRefusedWithNothingWritten) {
    struct Case {
        const char* what;
        Layout layout;
        u32 at;                     // byte offset in the image of the change
        std::vector<u8> bytes;
        u8 partition_type = 0;
    };
    const Layout f16 = LAYOUTS[0], f32 = LAYOUTS[1], p16 = LAYOUTS[2], f12 = {"Fat12", 12, 4096, 0};
    const Case cases[] = {
        {"FAT12", f12, 0, {}},
        {"no boot signature", f16, 510, {0, 0}},
        {"no jump", f16, 0, {0, 0, 0}},
        {"1024-byte sectors", f16, 11, {0x00, 0x04}},
        {"3 sectors a cluster", f16, 13, {3}},
        {"0 sectors a cluster", f32, 13, {0}},
        {"no reserved sectors", f16, 14, {0, 0}},
        {"no FAT", f16, 16, {0}},
        {"three FATs", f32, 16, {3}},
        {"FAT16 without root entries", f16, 17, {0, 0}},
        {"root entries not filling sectors", f16, 17, {0x01, 0x02}},
        {"no total sectors", f16, 19, {0, 0}},
        {"two different totals", f16, 32, {1, 0, 0, 0}},
        {"unknown media", f16, 21, {0x12}},
        {"FAT16 FAT too small", f16, 22, {1, 0}},
        {"FAT32 FAT too small", f32, 36, {1, 0, 0, 0}},
        {"FAT32 FAT size in the FAT16 field", f32, 22, {1, 0}},
        {"FAT32 with root entries", f32, 17, {0x00, 0x02}},
        {"FAT32 version 1", f32, 42, {0, 1}},
        {"FAT32 unmirrored FATs", f32, 40, {0x80, 0}},
        {"FAT32 root cluster 1", f32, 44, {1, 0, 0, 0}},
        {"FAT32 root cluster past the end", f32, 44, {0, 0, 0, 1}},
        {"a total beyond the partition", p16, 446 + 12, {0, 0x20, 0, 0}},
        {"a Linux partition", p16, 0, {}, 0x83},
        {"a FAT12 partition", p16, 0, {}, 0x01},
        {"an empty partition table", p16, 446, std::vector<u8>(64, 0)},
        {"a partition table with a bad boot flag", p16, 446, {0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(make(c.layout, c.partition_type));
        if (!c.bytes.empty()) {
            ASSERT_EQ(pwrite(card.fd, c.bytes.data(), c.bytes.size(), c.at), ssize_t(c.bytes.size()));
        }
        EXPECT_EQ(fat_mount(&CARD), -EINVAL);
        EXPECT_EQ(fat_create("shot.bmp"), -ENODEV);
        fat_unmount();
        EXPECT_EQ(card.write_calls, 0u);
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatVolume, ::testing::ValuesIn(LAYOUTS),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}
