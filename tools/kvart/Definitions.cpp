#include "Definitions.h"

#include "Art.h"

Definition& Definition::File(const std::string& key, const std::string& path)
{
    return Key(key, "\"" + PackPath(path) + "\"");
}

Definition& Definition::References(const std::string& countKey, const std::string& prefix, const std::string& referenced,
                                   const std::vector<std::string>& types)
{
    Key(countKey, int(types.size()));
    for (size_t k = 0; k < types.size(); ++k)
        Key(prefix + std::to_string(k + 1), referenced + "," + types[k]);
    return *this;
}

bool Definition::Save(const std::string& folder) const
{
    std::string text = "class " + className + "\ntype " + typeName + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return SaveText(folder + "/" + typeName + ".ent", text);
}
