#pragma once
// Writing the board's definitions: objects own states, states own layers,
// each a named type in a file of its own.
#include <string>
#include <vector>

// One definition file of a named type: "class", "type", then the lines.
struct Definition {
    std::string className;
    std::string typeName;
    std::vector<std::string> lines;

    Definition& Key(const std::string& key, const std::string& value)
    {
        lines.push_back(key + " " + value);
        return *this;
    }
    Definition& Key(const std::string& key, int value) { return Key(key, std::to_string(value)); }
    // A quoted file name, written with '\' between folders.
    Definition& File(const std::string& key, const std::string& path);
    // Numbered references "<prefix>1" ... with their count under countKey.
    Definition& References(const std::string& countKey, const std::string& prefix, const std::string& className,
                           const std::vector<std::string>& types);
    bool Save(const std::string& folder) const;
};

// A "KLVSpritePaddle" of the given states (red, then blue) with the life
// icons, spawn fonts, streak and sounds that every paddle of the pack shares.
Definition SpritePaddle(const std::string& type, const std::vector<std::string>& states);
