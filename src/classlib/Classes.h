// Components and their ownership: an owner frees what it owns when it is freed itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Asked before a form closes; the handler sets CanClose to false to keep it open.
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    // Frees the owned components, the most recently created first.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents[Index]; }
    // The owned component of that name, or null.
    TComponent* FindComponent(const std::string& AName) const;

    // The name a layout gives the component; empty for components made in code.
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    std::string FName;
};

// A list of texts, as a combo box shows them.
class TStrings {
public:
    virtual ~TStrings() = default;
    // Appends S and returns its index.
    virtual int Add(const std::string& S) = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual std::string Strings(int Index) const = 0;
};

// Notes when an object is freed while one of its own methods still runs (a click handler that frees
// its button, a message that frees its window), so that the method touches nothing of it afterwards.
// Guards nest; the object marks every guard on it as it dies.
class TDestroyGuard {
public:
    // The chain points at this guard only while it lives: the destructor takes it out again, unless the
    // object (and so the chain) died first.
#if defined(__GNUC__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit TDestroyGuard(TDestroyGuard*& Chain) : FChain(Chain), FPrevious(Chain) {
        Chain = this;
    }
#if defined(__GNUC__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    ~TDestroyGuard() {
        if (!FDestroyed) FChain = FPrevious;
    }
    TDestroyGuard(const TDestroyGuard&) = delete;
    TDestroyGuard& operator=(const TDestroyGuard&) = delete;

    bool Destroyed() const {
        return FDestroyed;
    }
    // Called by the dying object for the whole chain.
    static void MarkAll(TDestroyGuard* Chain) {
        for (; Chain != nullptr; Chain = Chain->FPrevious)
            Chain->FDestroyed = true;
    }

private:
    TDestroyGuard*& FChain;
    TDestroyGuard* FPrevious;
    bool FDestroyed = false;
};
