/*
 * Keeps each component in its owner's list from construction until destruction; a dying owner
 * deletes its components last-first, and a dying component leaves its owner's list.
 */
#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        last->FOwner = nullptr; // already out of our list: it must not remove itself again
        delete last;
    }
    // Leaves the owner's list so that the owner never deletes or finds a freed component.
    if (FOwner != nullptr) {
        auto& list = FOwner->FComponents;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    // An empty name matches nothing, so unnamed components are never found.
    for (TComponent* c : FComponents)
        if (!AName.empty() && c->FName == AName) return c;
    return nullptr;
}
