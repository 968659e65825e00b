/*
 * Runs a particle fire as a GUI element. The type reads the simulation's settings, has them
 * bounded and holds an optional burn image; each instance builds its own simulation from those
 * settings. Think moves the particles and marks the rectangle for redrawing, while Draw burns the
 * heat buffer and copies it to the screen through a 16-bit palette table.
 */
#include "gui/widgets/ZQEntity2DGUIPFire.h"

#include "engine/core/ZQInputState.h"
#include "engine/core/ZQLog.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"
#include "gui/widgets/ZQWidgetDefinition.h"

ZQEntity2DGUIPFireType::ZQEntity2DGUIPFireType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
{
    uint8_t transparent = 0, burnEdges = 0;
    WidgetKeys::Int(definition, "Width", &params.width);
    WidgetKeys::Int(definition, "Height", &params.height);
    WidgetKeys::Int(definition, "NumParticles", &params.numParticles);
    WidgetKeys::Flag(definition, "Transparent", &transparent);
    WidgetKeys::Int(definition, "ColorScheme", &params.colorScheme);
    WidgetKeys::Int(definition, "FlameHalf", &params.flameHalf);
    WidgetKeys::Int(definition, "GravTime", &params.gravTime);
    WidgetKeys::Float(definition, "Gravity", &params.gravity);
    WidgetKeys::Int(definition, "RandEffectChance", &params.randEffectChance);
    WidgetKeys::Float(definition, "KickStrength", &params.kickStrength);
    WidgetKeys::Float(definition, "BounceEnergy", &params.bounceEnergy);
    WidgetKeys::Int(definition, "BurnFade", &params.burnFade);
    WidgetKeys::Flag(definition, "BurnEdges", &burnEdges);
    WidgetKeys::String(definition, "BurnImage", &burnImageName);
    params.transparent = transparent != 0;
    params.burnEdges = burnEdges != 0;
    // Runs after the last key so that it checks the final values; instances are built from the
    // bounded result.
    if (!params.Bound())
        LogMessage("Particle fire %s: sizes, particles or flame limits out of range; brought within bounds.",
                   GetNames().typeName.c_str());
}

ZQEntity2DGUIPFireType::~ZQEntity2DGUIPFireType() { ZQEntity2DGUIPFireType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIPFireType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIPFire>(this);
}

bool ZQEntity2DGUIPFireType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        // After this step burnImage is either null or 8 bits deep, and Draw hands it to Burn in
        // either state.
        burnImage = ReadAlphaMapFile(burnImageName);
        if (burnImage && burnImage->BitsPerPixel() != 8) {
            LogMessage("Particle fire burn image %s is not 8 bits per pixel; not used.", burnImageName.c_str());
            burnImage.reset();
        }
    });
}

bool ZQEntity2DGUIPFireType::FreeResources()
{
    const auto guard = LockResources();
    burnImage.reset();
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIPFirePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIPFireType>(&definition);
}

ZQEntity2DGUIPFire::ZQEntity2DGUIPFire(ZQEntityBaseType* entityType)
    : ZQEntity2DGUIElement(entityType), fire(static_cast<ZQEntity2DGUIPFireType*>(entityType)->params)
{
    // The size comes from the simulation's parameters, so the rectangle marked in Think matches
    // the buffer that is painted.
    width = fire.Params().width;
    height = fire.Params().height;
}

bool ZQEntity2DGUIPFire::Think(float elapsedMs)
{
    // Written as a negated test so that NaN is turned away along with zero and negative times.
    if (!(elapsedMs > 0))
        return true;
    fire.Step(elapsedMs, MousePosition);
    InvalidateScreenRect({x, x + width, y, y + height}, false);
    return true;
}

bool ZQEntity2DGUIPFire::Draw()
{
    ZQEntity2DGUIPFireType* own = FireType();
    own->LoadResources(false);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return false;
    const ZQPixelFormat& format = screen->GetPixelFormat();
    // Converted again on each draw, so the table matches the current palette and screen format
    // when Blit uses it.
    format.PaletteToPixels16(pixels.data(), fire.Palette().data(), 256);
    // Burning needs no surface and comes before the lock, so the fire goes on burning in a frame
    // where the lock fails.
    fire.Burn(own->burnImage.get());
    ZQSurfaceDesc surface;
    if (!screen->Lock(&surface))
        return true;
    fire.Blit(surface, format, pixels.data(), x, y);
    screen->Unlock();
    return true;
}
