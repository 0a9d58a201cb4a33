#pragma once

#include "controller/executors/controllerexecutioncontext.h"
#include "util/genericholder.h"

class IMainExecutor;
class IToolRadiusProvider;
class MainSettings;
class ScriptVars;
class TaskListHolder;

// The type ids under which a run's context carries the application's
// services. Other types have no entry.
template <class T> struct ContextEntryId;
template <> struct ContextEntryId<MainSettings>
{
    static constexpr quint64 value = 0x6f290fa9a13bd0dcull;
};
template <> struct ContextEntryId<ScriptVars>
{
    static constexpr quint64 value = 0xfd37abb26eaf9505ull;
};
template <> struct ContextEntryId<IMainExecutor>
{
    static constexpr quint64 value = 0xb9f6ade6a1618f5bull;
};
template <> struct ContextEntryId<TaskListHolder>
{
    static constexpr quint64 value = 0xacfcf5520f5a958bull;
};
template <> struct ContextEntryId<IToolRadiusProvider>
{
    static constexpr quint64 value = 0xade48ee43a39767eull;
};

// The context of every run the main executor starts: the controller, and
// the services the run's steps, scripts and binders look up in it.
class ProgramExecutionContext : public ControllerExecutionContext, public GenericHolder
{
    Q_OBJECT
public:
    explicit ProgramExecutionContext(controller::Controller *controller);
    ~ProgramExecutionContext() override;

    template <class T> void setEntry(T *pointer) { setPointer(ContextEntryId<T>::value, pointer); }
    template <class T> T *entry() const
    {
        return static_cast<T *>(pointer(ContextEntryId<T>::value));
    }
    // Null for a context of another kind and for an absent entry.
    template <class T> static T *entry(ExecutionContext *context)
    {
        const auto *programContext = qobject_cast<ProgramExecutionContext *>(context);
        return programContext ? programContext->entry<T>() : nullptr;
    }
};
