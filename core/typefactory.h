#pragma once

#include <memory>
#include <unordered_map>
#include <utility>

// Registry from a key to a creator of shared instances of a common base class.
template <typename ClassId, typename BaseClass, typename... Args> class TypeFactory
{
public:
    using BasePtr = std::shared_ptr<BaseClass>;
    using CreatorFn = BasePtr (*)(Args...);

    TypeFactory() = default;

    // Replaces an earlier registration under the same key.
    template <typename Derived> void registerType(const ClassId& id)
    {
        classes.insert_or_assign(id, &instantiate<Derived>);
    }

    // Throws std::out_of_range for an unregistered key.
    CreatorFn creator(const ClassId& id) const { return classes.at(id); }

    BasePtr create(const ClassId& id, Args... args) const
    {
        const CreatorFn make = creator(id);
        return make(std::move(args)...);
    }

    bool contains(const ClassId& id) const { return classes.find(id) != classes.end(); }

protected:
    std::unordered_map<ClassId, CreatorFn> classes;

private:
    template <typename Derived> static BasePtr instantiate(Args... args)
    {
        return std::make_shared<Derived>(std::move(args)...);
    }
};
