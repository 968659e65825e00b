// kvlayout: holds the arrows between the subsystems of src/.
//   kvlayout check <src> [--all]
//       every #include that crosses from one subsystem's folder into
//       another's must point down, come through a door, or stand in the
//       composition root; lists the doors used and every other crossing,
//       and fails on any other (--all lists the downward ones too)
//   kvlayout knot <src>
//       the include circles: groups of classes (a header and the source of
//       the same name are one node; sources named by concern stand alone)
//       that reach each other through includes, largest first
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What each subsystem stands on; an include into one of these points down.
const std::map<std::string, std::set<std::string>> kBelow = {
    {"engine", {}},
    {"net", {"engine"}},
    {"gui", {"engine"}},
    {"board", {"engine", "gui", "net"}},
    {"app", {"engine", "gui", "net", "board"}},
    {"lobby", {"engine", "gui", "net", "board", "app"}},
    {"online", {"engine", "gui", "net", "board", "app", "lobby"}},
    {"main", {"engine", "app"}},
};

// The doors: the only headers of a higher folder that a lower one includes,
// each holding what the lower side calls of one service.
const std::map<std::string, std::set<std::string>> kDoors = {
    {"board",
     {
         "app/KLVPlayer.h",              // the player a paddle and its score belong to
         "app/KLVGameRegistry.h",        // the game's sound table, palette, board sets, files and tips
         "app/scenes/KLVOnlineScene.h",  // what the scene showing the online side is asked
         "lobby/service/KLVGameRoom.h",  // the room's service, sends and log
         "lobby/room/ZQLobbyGame.h",     // the game record a match is
     }},
    {"app",
     {
         "lobby/service/KLVGameRoom.h",
         "lobby/room/ZQLobbyGame.h",
         "lobby/room/ZQLobbyPlayer.h",  // the player record the game's player is
     }},
};

// The files that build the objects and register every entity class; they
// may include every subsystem.
const std::set<std::string> kCompositionRoot = {"app/ApplicationMain.cpp", "app/KLVEntityClasses.cpp"};

struct Include {
    std::string from;  // relative to src/
    std::string to;
};

std::string SubsystemOf(const std::string& path)
{
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "main" : path.substr(0, slash);
}

bool IsSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

// The project's includes of every source under src: quoted, by path from src/.
bool ReadIncludes(const fs::path& src, std::vector<std::string>& files, std::vector<Include>& includes)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(src, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && IsSource(it->path()))
            files.push_back(fs::relative(it->path(), src).generic_string());
    }
    if (error || files.empty()) {
        std::fprintf(stderr, "kvlayout: cannot read the sources under %s\n", src.string().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    const std::set<std::string> known(files.begin(), files.end());
    for (const std::string& file : files) {
        std::ifstream in(src / file);
        std::string line;
        while (std::getline(in, line)) {
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0)
                continue;
            const size_t open = line.find('"', hash);
            const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos)
                continue;
            const std::string target = line.substr(open + 1, close - open - 1);
            if (known.count(target))
                includes.push_back({file, target});
        }
    }
    return true;
}

enum class Crossing { Inside, Down, Door, Root, Up };

Crossing Classify(const Include& include)
{
    const std::string from = SubsystemOf(include.from);
    const std::string to = SubsystemOf(include.to);
    if (from == to)
        return Crossing::Inside;
    const auto below = kBelow.find(from);
    if (below != kBelow.end() && below->second.count(to))
        return Crossing::Down;
    if (kCompositionRoot.count(include.from))
        return Crossing::Root;
    const auto doors = kDoors.find(from);
    if (doors != kDoors.end() && doors->second.count(include.to))
        return Crossing::Door;
    return Crossing::Up;
}

int Check(const std::vector<Include>& includes, bool all)
{
    std::map<Crossing, int> counts;
    for (const Include& include : includes) {
        const Crossing crossing = Classify(include);
        ++counts[crossing];
        const char* label = nullptr;
        if (crossing == Crossing::Up)
            label = "NOT ALLOWED";
        else if (crossing == Crossing::Door)
            label = "door";
        else if (crossing == Crossing::Root)
            label = "composition root";
        else if (crossing == Crossing::Down && all)
            label = "down";
        if (label)
            std::printf("%-16s %s -> %s\n", label, include.from.c_str(), include.to.c_str());
    }
    std::printf("crossings: %d down, %d through doors, %d from the composition root, %d not allowed\n",
                counts[Crossing::Down], counts[Crossing::Door], counts[Crossing::Root], counts[Crossing::Up]);
    if (counts[Crossing::Up] > 0) {
        std::printf("an include that points up goes through a door (a narrow header of the higher folder, "
                    "listed in tools/kvlayout) or moves what it needs down\n");
        return 1;
    }
    return 0;
}

std::string NodeOf(const std::string& file) { return fs::path(file).replace_extension().generic_string(); }

// Tarjan's strongly connected components over the class graph, the walk
// kept on an explicit stack.
std::vector<std::vector<std::string>> Circles(const std::vector<std::string>& files,
                                              const std::vector<Include>& includes)
{
    std::map<std::string, std::set<std::string>> edges;
    for (const std::string& file : files)
        edges[NodeOf(file)];
    for (const Include& include : includes) {
        if (NodeOf(include.from) != NodeOf(include.to))
            edges[NodeOf(include.from)].insert(NodeOf(include.to));
    }
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> circles;
    int next = 0;
    struct Frame {
        std::string node;
        std::set<std::string>::const_iterator edge;
    };
    for (const auto& [start, unused] : edges) {
        if (index.count(start))
            continue;
        std::vector<Frame> walk;
        auto enter = [&](const std::string& node) {
            index[node] = low[node] = next++;
            stack.push_back(node);
            onStack.insert(node);
            walk.push_back({node, edges[node].begin()});
        };
        enter(start);
        while (!walk.empty()) {
            Frame& frame = walk.back();
            if (frame.edge != edges[frame.node].end()) {
                const std::string target = *frame.edge++;
                if (!index.count(target))
                    enter(target);
                else if (onStack.count(target))
                    low[frame.node] = std::min(low[frame.node], index[target]);
                continue;
            }
            const std::string node = frame.node;
            walk.pop_back();
            if (!walk.empty())
                low[walk.back().node] = std::min(low[walk.back().node], low[node]);
            if (low[node] != index[node])
                continue;
            std::vector<std::string> circle;
            std::string member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack.erase(member);
                circle.push_back(member);
            } while (member != node);
            if (circle.size() > 1) {
                std::sort(circle.begin(), circle.end());
                circles.push_back(std::move(circle));
            }
        }
    }
    std::stable_sort(circles.begin(), circles.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return circles;
}

int Knot(const std::vector<std::string>& files, const std::vector<Include>& includes)
{
    const auto circles = Circles(files, includes);
    if (circles.empty())
        std::printf("no include circles\n");
    for (const auto& circle : circles) {
        std::map<std::string, int> bySubsystem;
        for (const std::string& node : circle)
            ++bySubsystem[SubsystemOf(node)];
        std::printf("%zu classes tied:", circle.size());
        for (const auto& [subsystem, count] : bySubsystem)
            std::printf(" %s %d", subsystem.c_str(), count);
        std::printf("\n");
        for (const std::string& node : circle)
            std::printf("    %s\n", node.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc < 3 || (command != "check" && command != "knot")) {
        std::fprintf(stderr, "usage: kvlayout check <src> [--all]\n       kvlayout knot <src>\n");
        return 2;
    }
    std::vector<std::string> files;
    std::vector<Include> includes;
    if (!ReadIncludes(argv[2], files, includes))
        return 2;
    if (command == "knot")
        return Knot(files, includes);
    return Check(includes, argc > 3 && std::string(argv[3]) == "--all");
}
