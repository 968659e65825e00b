/*
 * Builds the key paths to open from the stored company and product, and keeps the process-wide
 * manager pointer in one atomic.
 */
#include "engine/core/ZQSettingsManager.h"

#include <utility>

std::atomic<ZQSettingsManager*> ZQSettingsManager::singleton{nullptr};

ZQSettingsManager::ZQSettingsManager(std::string company_, std::string product_)
    : company(std::move(company_)), product(std::move(product_)) {}

bool ZQSettingsManager::OpenDefault() { return Open(company, product); }

bool ZQSettingsManager::OpenSubKey(const std::string& path) { return Open(company, product + "\\" + path); }

ZQSettingsManager* ZQSettingsManager::GetSingleton() { return singleton.load(); }

void ZQSettingsManager::SetSingleton(ZQSettingsManager* manager) { singleton.store(manager); }

void ZQSettingsManager::FlushPublished() {
    // The pointer is loaded once, so it cannot turn null between the test and the call.
    if (ZQSettingsManager* published = singleton.load()) published->Flush();
}
