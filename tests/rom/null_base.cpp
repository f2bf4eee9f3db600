// null_base.cpp: a handheld-built program (run under qemu-arm by
// tests/rom/null_base_check.sh) whose loops GCC 12's ivopts addresses from a
// null base on ARM. Each case stores colours into a local shape and hands it to
// a function that reads them back in such a loop; if the compiler takes the
// null-based address for a null dereference, the reader's summary loses those
// reads and the stores are dropped as dead, or the reader is thought pure and
// the call dropped. Exit status 0 when every colour arrives, 1 otherwise.
#include <cstdio>

namespace {

struct Shape {
    int n = 3;
    int p[8] = {};   // x, y per corner
    int k[4] = {};
    unsigned short color[4] = {};
};

struct Vertex {
    int x, y, w;
    unsigned short color;
};

Vertex out[4];

// Both cases' reader: the arithmetic on p and k is what makes ivopts pick the
// null-based address.
void add(const Shape& sh) {
    for (int i = 0; i < sh.n; i++) {
        const int k = sh.k[i];
        out[i] = Vertex{3 * k * (sh.p[2 * i] - 128), 4 * k * (96 - sh.p[2 * i + 1]), k, sh.color[i]};
    }
}

void colors(Shape& sh, unsigned short c) {
    for (int i = 0; i < sh.n; i++) sh.color[i] = c;
}

// Colours from a loop, then the reader.
void from_loop(unsigned short c) {
    Shape sh;
    colors(sh, c);
    add(sh);
}

// Colours from a loop and then overwritten with plain stores.
void overwritten(unsigned short c) {
    Shape sh;
    colors(sh, 0x7FFF);
    sh.color[0] = sh.color[1] = sh.color[2] = c;
    add(sh);
}

}   // namespace

int main() {
    struct Case {
        const char* name;
        void (*run)(unsigned short);
    };
    const Case cases[] = {{"colours from a loop", from_loop}, {"colours stored over others", overwritten}};
    int failed = 0;
    for (const Case& c : cases) {
        out[0] = out[1] = out[2] = Vertex{};
        c.run(0x1234);
        for (int i = 0; i < 3; i++) {
            if (out[i].color == 0x1234) continue;
            std::printf("%s: corner %d has colour %04x, not 1234\n", c.name, i, out[i].color);
            failed = 1;
        }
    }
    return failed;
}
