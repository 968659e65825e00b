/*
 * Collects a definition as lines of text in memory; nothing reaches the disk until Save is called.
 * File and References both add their lines through Key, so the saved file keeps the order of the
 * calls, and returning the same object lets calls be chained. SpritePaddle fills in the shared
 * part this way and returns it unsaved.
 */
#include "Definitions.h"

#include "Art.h"

Definition& Definition::File(const std::string& key, const std::string& path)
{
    // Appended part by part (GCC 12 takes a literal put in front of a
    // string for an overlapping copy, -Wrestrict).
    std::string quoted = "\"";
    quoted.append(PackPath(path)).append("\"");
    return Key(key, quoted);
}

// Two types under the prefix "State" give a count of 2, then State1 and State2; an empty list
// still writes its count, 0.
Definition& Definition::References(const std::string& countKey, const std::string& prefix, const std::string& referenced,
                                   const std::vector<std::string>& types)
{
    Key(countKey, int(types.size()));
    for (size_t k = 0; k < types.size(); ++k)
        Key(prefix + std::to_string(k + 1), referenced + "," + types[k]);
    return *this;
}

// The type name is also the file name, so two definitions of one type in the same folder share a
// file.
bool Definition::Save(const std::string& folder) const
{
    std::string text = "class " + className + "\ntype " + typeName + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return SaveText(folder + "/" + typeName + ".ent", text);
}

Definition SpritePaddle(const std::string& type, const std::vector<std::string>& states)
{
    const std::string images = "resources/images/paddles/";
    Definition paddle{"KLVSpritePaddle", type, {}};
    paddle.Key("preload", 1).References("NumStates", "State", "KLVObjectState", states);
    paddle.File("RedLifeIcon", images + "life_red.bmp").File("BlueLifeIcon", images + "life_blue.bmp");
    paddle.Key("RedSpawnFont", "font,redspawnfont").Key("BlueSpawnFont", "font,bluespawnfont");
    paddle.File("StreakImage", images + "streak.bmp");
    const char* soundKeys[] = {"PunchSound", "PunchHitSound", "TopHitSound", "TopHitFastSound",
                               "SideHitSound", "SideHitFastSound", "SpawnSound", "ReleaseSound"};
    const char* soundFiles[] = {"punch", "punchhit", "tophit", "tophitfast", "sidehit", "sidehitfast", "spawn", "release"};
    // The two arrays are paired by index, so a new sound needs an entry at the same place in both
    // and a higher bound here.
    for (int k = 0; k < 8; ++k)
        paddle.File(soundKeys[k], std::string("resources/sounds/paddle/") + soundFiles[k] + ".wav");
    return paddle;
}
