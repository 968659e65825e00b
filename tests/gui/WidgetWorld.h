#pragma once
// What the widget tests run in: a 640 x 480 memory screen, the asset cache
// and an entity manager with every class registered, reading the content
// pack's hand-written and generated files from disk.
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "app/KLVGame.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "support/MemoryScreen.h"
#include "support/TestFrames.h"

class WidgetWorld : public ::testing::Test {
protected:
    WidgetWorld()
    {
        screen.Open(640, 480);
        ZQScreen2D::SetSingleton(&screen);
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_SOURCE_DIR "/content/pack/kolvane");
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR "/../content-stage/kolvane");
        previousFiles = CurrentFileSystem;
        CurrentFileSystem = &files;
        ZQEntityManager::Publish(&entities);
        RegisterEntityClasses(entities);
        MousePosition = {};
        LeftButtonHeld = 0;
    }

    ~WidgetWorld() override
    {
        entities.Clear();
        ZQEntityManager::Publish(nullptr);
        CurrentFileSystem = previousFiles;
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
    }

    // Defines a type from definition text ("class ...", "type ...", keys).
    bool Define(const std::string& text)
    {
        ZQDefinitionText definition;
        return definition.LoadFromMemory(text.data(), text.size()) && entities.DefineType(definition, false);
    }

    bool Load(const std::string& file) { return entities.LoadDefinitionFile(file); }
    // Every definition of the pack, as the game's loader reads them.
    int32_t LoadAll() { return entities.LoadAllDefinitions(); }

    template <class T>
    std::unique_ptr<T> Make(const std::string& className, const std::string& typeName)
    {
        auto made = ZQEntityAs<T>(entities.CreateInstance(className, typeName, ZQKindGuiElement));
        if (made)
            made->GetType()->LoadResources(false);
        return made;
    }

    // A fresh frame: everything dirty and black.
    void Clear() { screen.Clear(); }
    void Save(const std::string& name)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        SaveTestFrame(std::string(info->test_suite_name()) + "." + info->name(), name, screen);
    }

    MemoryScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQFileSystem files;
    ZQFileSystem* previousFiles = nullptr;
    ZQEntityManager entities;
};
