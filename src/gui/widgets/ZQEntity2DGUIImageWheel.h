#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/ZQNamedSound.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQImageWheelModel.h"
#include "gui/widgets/ZQWidgetProperty.h"

// A carousel of images on a horizontal circle seen from the front: the
// selected item faces the viewer, its neighbours turn away narrower, shorter
// and darker. Arrows and clicks on the neighbours turn it one item at a time.
class ZQEntity2DGUIImageWheelType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUIImageWheelType(ZQDefinitionText* definition);
    ~ZQEntity2DGUIImageWheelType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQImageWheelShape shape;
    ZQPoint leftArrowOffset{-130, -40};
    ZQPoint rightArrowOffset{110, -40};
    ZQEntityTypeRef leftArrowRef;
    ZQEntityTypeRef rightArrowRef;
    ZQNamedSound rotateSound;
};

class ZQEntity2DGUIImageWheel : public ZQEntity2DGUIElement, public ZQEntity2DGUIDataProperties {
public:
    explicit ZQEntity2DGUIImageWheel(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetFloatProperty(int32_t id, float value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool SetDataProperty(int32_t id, intptr_t value) override;
    bool GetDataProperty(int32_t id, intptr_t* inOut) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;
    virtual void RotatePrevious();
    virtual void RotateNext();

    void AddItem(int32_t image, int32_t itemValue, intptr_t itemData);
    void ClearItems() { model.ClearItems(); }
    int32_t ArrangeItems(int32_t index) { return model.ArrangeItems(index, WheelType()->shape); }
    // The front-end scenes set the wheel's indices directly.
    void SetCurrent(int32_t index) { model.current = index; }
    void SetTarget(int32_t index) { model.target = index; }
    const ZQImageWheelModel& Model() const { return model; }

    ZQEntity2DGUIImageWheelType* WheelType() const { return static_cast<ZQEntity2DGUIImageWheelType*>(type); }

    std::unique_ptr<ZQEntity2DGUIElement> leftArrow;
    std::unique_ptr<ZQEntity2DGUIElement> rightArrow;

private:
    void PlayRotateSound();

    ZQImageWheelModel model;
};

class ZQEntity2DGUIImageWheelPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
