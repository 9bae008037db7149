// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets/PresetLibrary.h"

#include "core/ProductInfo.h"
#include "presets/PresetFile.h"

#include <algorithm>
#include <cmath>

namespace corvane::presets
{
namespace
{
// Preset folders live under {application data}/{vendor}/Presets.
constexpr const char* presetsFolderName = "Presets";
// Product names start with the family name; the folder takes the rest.
constexpr const char* familyPrefix = "Corvane ";
// Preset names longer than this are shortened for the file name.
constexpr int maximumFileNameLength = 180;
// A parameter counts as moved from its preset when its normalised value differs by more.
constexpr float modifiedTolerance = 1.0e-4f;
// Values closer than this to the parameter's present value are not sent as a change (the
// load's closing report still tells the host of them).
constexpr float unchangedTolerance = 1.0e-7f;

// "Corvane X" gives "X". The contains test is needed because fromFirstOccurrenceOf returns an
// empty string when the prefix is absent.
juce::String shortProductName(const juce::String& name)
{
    return name.contains(familyPrefix) ? name.fromFirstOccurrenceOf(familyPrefix, false, false) : name;
}

// Snapping comes before converting, so a value let through slightly out of range lands on its end:
// 10.0005 in a plain 0 to 10 range becomes 10, then 1.0.
float normalisedFromReal(const juce::RangedAudioParameter& parameter, double realValue)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1(range.snapToLegalValue(static_cast<float>(realValue)));
}

// The inverse of normalisedFromReal. The value is clamped to 0..1 first because convertFrom0to1
// expects that range, and snapped afterwards so it is a legal step of the parameter.
double currentRealValue(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, parameter.getValue())));
}

// One host gesture per change; values already in place are left alone.
void setWithGesture(juce::RangedAudioParameter& parameter, float normalised)
{
    if (std::abs(parameter.getValue() - normalised) < unchangedTolerance)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

// Writes the document beside its destination first, then moves it over, so a failed or
// interrupted write leaves any earlier file whole.
bool writeReplacing(const juce::XmlElement& document, const juce::File& destination)
{
    const auto text = document.toString();
    const auto numBytes = text.getNumBytesAsUTF8();
    // The temporary file sits in the destination's own folder, so the final move stays on one
    // volume. Its destructor deletes whatever is left of it on the early returns.
    juce::TemporaryFile temporary(destination,
                                  destination.getSiblingFile("." + destination.getFileName() + ".tmp"));
    // FileOutputStream appends to an existing file, so a leftover from an earlier run has to go
    // first. Deleting a file that doesn't exist counts as success.
    if (!temporary.getFile().deleteFile())
        return false;
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !out.write(text.toRawUTF8(), numBytes))
            return false;
        // Buffered bytes may fail to reach the disk only now, so the status is read after the
        // flush. The stream then closes at the end of this scope, before the file is measured and
        // moved.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // Compares the size on disk with the bytes intended, so a short write doesn't replace the
    // earlier preset.
    if (temporary.getFile().getSize() != static_cast<juce::int64>(numBytes))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

PresetLibrary::PresetLibrary(juce::AudioProcessorValueTreeState& state, StateMigration migration,
                             const juce::String& thisProduct, const juce::StringArray& familyProductNames,
                             std::vector<FactoryPreset> factory, const juce::File& applicationData)
    : parameterState(state),
      migrate(std::move(migration)),
      productName(thisProduct),
      siblingProducts(familyProductNames),
      factoryPresets(std::move(factory)),
      applicationDataFolder(applicationData)
{
    // The family list may include this product. Removing it keeps getPresets from listing the
    // user's folder a second time as a sibling's.
    siblingProducts.removeString(productName);
}

juce::File PresetLibrary::defaultApplicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

// Gives an empty File when there is no application-data folder. Callers must test for that, as
// savePreset does, before they build paths on it.
juce::File PresetLibrary::getPresetFolder(const juce::String& forProduct) const
{
    if (applicationDataFolder == juce::File())
        return {};
    return applicationDataFolder.getChildFile(product::vendor)
        .getChildFile(presetsFolderName)
        .getChildFile(shortProductName(forProduct));
}

// Keeps the processor's parameter order. valueSnapshot is matched to this list by position, so the
// order must be the same when a snapshot is taken and when it is compared.
std::vector<juce::RangedAudioParameter*> PresetLibrary::getRangedParameters() const
{
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* parameter : parameterState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            list.push_back(ranged);
    return list;
}

juce::RangedAudioParameter* PresetLibrary::findParameter(const juce::String& id) const
{
    return id.isEmpty() ? nullptr : parameterState.getParameter(id);
}

//==============================================================================
void PresetLibrary::appendFileEntries(std::vector<PresetEntry>& list, const juce::String& forProduct,
                                      const juce::String& category) const
{
    const auto folder = getPresetFolder(forProduct);
    if (!folder.isDirectory())
        return;

    auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetFileExtension);
    // The directory search promises no order, so the paths are sorted, ignoring case. stepPreset
    // relies on a steady order between calls.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    for (const auto& file : files)
        list.push_back({ presetNameFromPath(file), -1, file.getFullPathName(), category });
}

// Reads the folders afresh on each call, so files added or removed outside are noticed. The order
// is factory presets, the user's files, then each sibling's files; stepPreset walks it and
// restoreCurrentPreset takes its first match from it.
std::vector<PresetEntry> PresetLibrary::getPresets() const
{
    std::vector<PresetEntry> list;
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        list.push_back({ factoryPresets[i].name, static_cast<int>(i), {}, "Factory" });
    appendFileEntries(list, productName, "User");
    for (const auto& sibling : siblingProducts)
        appendFileEntries(list, sibling, sibling);
    return list;
}

//==============================================================================
void PresetLibrary::loadFactoryPreset(int index)
{
    if (index < 0 || index >= static_cast<int>(factoryPresets.size()))
        return;

    const auto& preset = factoryPresets[static_cast<size_t>(index)];
    // Defaults go in first, so a parameter the preset doesn't list ends at its default instead of
    // keeping a value from the preset before. The bypass and locked parameters are left out of
    // both passes.
    for (auto* parameter : getRangedParameters())
    {
        const auto id = parameter->getParameterID();
        if (id != bypassParameterId && !isParameterLocked(id))
            setWithGesture(*parameter, parameter->getDefaultValue());
    }
    for (const auto& [id, value] : preset.values)
    {
        // A factory preset may list an id this product doesn't have; that value is skipped.
        auto* parameter = findParameter(id);
        if (parameter != nullptr && id != bypassParameterId && !isParameterLocked(id))
            setWithGesture(*parameter, normalisedFromReal(*parameter, value));
    }
    // Must follow both passes, so the report covers the final values. setCurrentPreset comes last
    // because it takes its snapshot from the parameters as they now stand.
    reportLoadedValues(parameterState);
    setCurrentPreset(preset.name, index, {});
}

// Returns false before any parameter or the current preset is touched, so a refused file leaves
// everything as it was. It does not call onChanged; stepPreset does that for its own loads.
bool PresetLibrary::loadPresetFile(const juce::File& file)
{
    auto contents = readPresetFile(file);
    if (!contents)
        return false;

    const auto origin = classifyProduct(contents->product, productName, siblingProducts);
    if (origin == PresetOrigin::unknown)
        return false;

    const auto locked = getLockedParameters();
    // Reads each parameter at the moment it is asked for, in real-world units, which is how the
    // file's values are compared and written. The lambda holds this and is used only within this
    // call.
    const ParameterLookup lookup = [this](const juce::String& id) -> std::optional<ParameterInfo> {
        const auto* parameter = findParameter(id);
        if (parameter == nullptr)
            return std::nullopt;
        const auto& range = parameter->getNormalisableRange();
        return ParameterInfo { currentRealValue(*parameter), range.start, range.end };
    };

    // Works on a copy: migration changes the state in place and the own-product route gives it
    // away, while contents still owns the original.
    auto state = std::make_unique<juce::XmlElement>(*contents->state);
    if (origin == PresetOrigin::thisProduct)
    {
        // Has to run before the state is installed, since it reads the current values that the
        // install replaces.
        keepUnchangeableValues(*state, locked, lookup);
        replaceVersionedState(parameterState, currentStateVersion, migrate, std::move(state));
    }
    else
    {
        // A sibling's state is not installed whole. Its usable values are set one by one, and
        // parameters it doesn't mention stay where they are, unlike in loadFactoryPreset.
        for (const auto& [id, value] : siblingValuesToApply(*state, currentStateVersion, migrate, locked, lookup))
        {
            // Not null here: siblingValuesToApply keeps only ids for which lookup found a
            // parameter.
            auto* parameter = findParameter(id);
            setWithGesture(*parameter, normalisedFromReal(*parameter, value));
        }
        reportLoadedValues(parameterState);
    }

    // The name can differ from the file name, as it may come from the file's attribute. Index -1
    // marks a preset that is not a factory one.
    setCurrentPreset(contents->name, -1, file.getFullPathName());
    return true;
}

//==============================================================================
juce::String PresetLibrary::makePresetFileName(const juce::String& name)
{
    // Illegal characters are removed first, then leading dots and spaces, so "..My Bass" becomes
    // "My Bass" and no hidden file results. A name made of nothing else comes out empty, which
    // savePreset refuses.
    auto fileName = juce::File::createLegalFileName(name.trim());
    fileName = fileName.trimCharactersAtStart(". ").trim();
    // Trailing spaces are trimmed after each cut, so the shortened name doesn't end in one. The
    // limit leaves room for the extension and for the temporary file's extra characters.
    while (fileName.length() > maximumFileNameLength)
        fileName = fileName.dropLastCharacters(1).trimEnd();
    return fileName;
}

// Saves under the cleaned name, which also becomes the preset's name in the file and in the
// library, so "  Bass " is shown as "Bass" afterwards. An existing file of that name is replaced
// without asking; the question belongs to the caller.
juce::Result PresetLibrary::savePreset(const juce::String& name)
{
    const auto fileName = makePresetFileName(name);
    if (fileName.isEmpty())
        return juce::Result::fail("Please give the preset a name.");

    const auto folder = getPresetFolder(productName);
    if (folder == juce::File())
    {
        // Without an application-data folder there is no safe place to write to.
        return juce::Result::fail("Couldn't create " + juce::String(product::vendor) + "/" + presetsFolderName + "/"
                                  + shortProductName(productName));
    }
    // The folder is tested again after a failed or successful creation, because a reported success
    // alone doesn't prove it is there.
    if (!folder.isDirectory() && (folder.createDirectory().failed() || !folder.isDirectory()))
        return juce::Result::fail("Couldn't create " + folder.getFullPathName());

    juce::XmlElement root(presetRootTag);
    root.setAttribute("product", productName);
    root.setAttribute("name", fileName);
    auto state = copyVersionedState(parameterState, currentStateVersion);
    // The bypass is not part of a sound, so it is taken out and deleted before the state is
    // written.
    if (auto* bypass = state->getChildByAttribute("id", bypassParameterId))
        state->removeChildElement(bypass, true);
    // root takes ownership of the state here, hence the release.
    root.addChildElement(state.release());

    const auto file = folder.getChildFile(fileName + presetFileExtension);
    const auto saveFailed = juce::Result::fail("Couldn't save " + file.getFullPathName() + ". The folder may be read-only.");
    // The cleaned name cannot name another folder; this check keeps it that way.
    if (file.getParentDirectory() != folder || !writeReplacing(root, file))
        return saveFailed;

    // Reached only after the file is in place, so a failed save keeps the earlier current preset
    // and its modified mark. onChanged runs without the lock held, so a listener may call back
    // into the library.
    setCurrentPreset(fileName, -1, file.getFullPathName());
    if (onChanged)
        onChanged();
    return juce::Result::ok();
}

//==============================================================================
void PresetLibrary::stepPreset(int delta)
{
    const auto list = getPresets();
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return;

    int current = -1;
    for (int i = 0; i < n; ++i)
        if (isCurrentPreset(list[static_cast<size_t>(i)]))
            current = i;

    // The double modulo keeps the index in range for negative steps: with 5 entries, current 0 and
    // delta -7, -2 % 5 is -2, plus 5 gives 3. With no current preset, a forward step starts at the
    // first entry and any other at the last.
    int i = current >= 0 ? ((n + current + delta) % n + n) % n : (delta <= 0 ? n - 1 : 0);
    // An unreadable file is passed over in the same direction. The limit of n attempts ends the
    // loop when nothing can be loaded, and the current preset then stays unchanged.
    for (int attempt = 0; attempt < n; ++attempt)
    {
        const auto& entry = list[static_cast<size_t>(i)];
        bool loaded = true;
        if (entry.factoryIndex >= 0)
            loadFactoryPreset(entry.factoryIndex);
        else
            loaded = loadPresetFile(juce::File(entry.file));

        if (loaded)
        {
            if (onChanged)
                onChanged();
            return;
        }
        i = ((n + i + delta) % n + n) % n;
    }
}

// Factory presets are matched by index and files by path, not by name, so a user file named like a
// factory preset is told apart from it. Paths are compared ignoring case.
bool PresetLibrary::isCurrentPreset(const PresetEntry& entry) const
{
    const juce::ScopedLock scope(lock);
    if (currentName.isEmpty())
        return false;
    if (entry.factoryIndex >= 0)
        return entry.factoryIndex == currentIndex;
    return currentIndex < 0 && entry.file.equalsIgnoreCase(currentFile);
}

bool PresetLibrary::isPresetModified() const
{
    const juce::ScopedLock scope(lock);
    if (currentName.isEmpty())
        return false;

    const auto parameters = getRangedParameters();
    // A snapshot of another size can't be compared and counts as modified. restoreCurrentPreset
    // uses this: it empties the snapshot to mark a preset as changed.
    if (parameters.size() != valueSnapshot.size())
        return true;

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto id = parameters[i]->getParameterID();
        // The parameters a load leaves alone don't count, so moving the bypass or a locked
        // parameter doesn't mark the preset as modified. The index still advances, which keeps
        // both lists in step.
        if (id == bypassParameterId || lockedParameters.contains(id))
            continue;
        // Both sides come from onGridValue, so like is compared with like: 0.5 against 0.50005 is
        // unchanged, against 0.5002 it is modified.
        if (std::abs(onGridValue(*parameters[i]) - valueSnapshot[i]) > modifiedTolerance)
            return true;
    }
    return false;
}

// Gives an empty File for a factory preset, a sibling's preset, a file outside this product's
// folder or one deleted since it was loaded. The path is tested first because juce::File expects
// an absolute one.
juce::File PresetLibrary::getCurrentUserPresetFile() const
{
    const juce::ScopedLock scope(lock);
    if (currentIndex >= 0 || !juce::File::isAbsolutePath(currentFile))
        return {};
    const juce::File file(currentFile);
    const auto folder = getPresetFolder(productName);
    if (folder == juce::File() || !file.isAChildOf(folder) || !file.existsAsFile())
        return {};
    return file;
}

juce::String PresetLibrary::getCurrentPresetDescription() const
{
    // The index is -1 for files and when nothing is current, so those give an empty description.
    const juce::ScopedLock scope(lock);
    if (currentIndex < 0 || currentIndex >= static_cast<int>(factoryPresets.size()))
        return {};
    return factoryPresets[static_cast<size_t>(currentIndex)].description;
}

juce::String PresetLibrary::getCurrentName() const
{
    const juce::ScopedLock scope(lock);
    return currentName;
}

int PresetLibrary::getCurrentIndex() const
{
    const juce::ScopedLock scope(lock);
    return currentIndex;
}

juce::String PresetLibrary::getCurrentFile() const
{
    const juce::ScopedLock scope(lock);
    return currentFile;
}

// The snapshot is left as it is: isPresetModified returns false on an empty name before looking at
// it.
void PresetLibrary::clearCurrentPreset()
{
    const juce::ScopedLock scope(lock);
    currentName = {};
    currentIndex = -1;
    currentFile = {};
}

//==============================================================================
void PresetLibrary::setParameterLocked(const juce::String& id, bool locked)
{
    const juce::ScopedLock scope(lock);
    if (locked)
        lockedParameters.addIfNotAlreadyThere(id);
    else
        lockedParameters.removeString(id);
}

bool PresetLibrary::isParameterLocked(const juce::String& id) const
{
    const juce::ScopedLock scope(lock);
    return lockedParameters.contains(id);
}

juce::StringArray PresetLibrary::getLockedParameters() const
{
    const juce::ScopedLock scope(lock);
    return lockedParameters;
}

// Replaces the whole list under one lock, so no other thread sees it half filled. Empty ids and
// repeats are dropped.
void PresetLibrary::setLockedParameters(const juce::StringArray& ids)
{
    const juce::ScopedLock scope(lock);
    lockedParameters.clear();
    for (const auto& id : ids)
        if (id.isNotEmpty())
            lockedParameters.addIfNotAlreadyThere(id);
}

//==============================================================================
void PresetLibrary::restoreCurrentPreset(const juce::String& name, bool modified)
{
    // Sets what is shown as current without loading anything; the parameters keep their values. A
    // name that matches nothing is still kept, with index -1 and no file.
    int index = -1;
    juce::String file;
    juce::String matchedName = name;

    if (name.isNotEmpty())
    {
        // Stops at the first hit and does nothing once index is set. Exact names are tried over
        // the whole list before any alias, so an alias can't win over a preset that really has
        // that name.
        auto matches = [&](auto predicate) {
            for (size_t i = 0; i < factoryPresets.size() && index < 0; ++i)
                if (predicate(factoryPresets[i]))
                    index = static_cast<int>(i);
        };
        matches([&](const FactoryPreset& preset) { return preset.name == name; });
        matches([&](const FactoryPreset& preset) { return preset.alias.isNotEmpty() && preset.alias == name; });

        // An alias is replaced by the preset's present name. The folders are searched only when no
        // factory preset matched, and the user's files come before the siblings'.
        if (index >= 0)
            matchedName = factoryPresets[static_cast<size_t>(index)].name;
        else
            for (const auto& entry : getPresets())
                if (entry.factoryIndex < 0 && entry.name == name)
                {
                    file = entry.file;
                    break;
                }
    }

    setCurrentPreset(matchedName, index, file);
    // Must come after setCurrentPreset, which has just filled the snapshot with the present values
    // and would otherwise make the preset look unmodified.
    if (modified)
    {
        const juce::ScopedLock scope(lock);
        valueSnapshot.clear();
    }
}

void PresetLibrary::setCurrentPreset(const juce::String& name, int index, const juce::String& file)
{
    // The values are read before the lock is taken, so it covers just the assignments. Name,
    // index, file and snapshot change together under it, so the locked readers don't see a mix of
    // two presets.
    std::vector<float> snapshot;
    for (auto* parameter : getRangedParameters())
        snapshot.push_back(onGridValue(*parameter));

    const juce::ScopedLock scope(lock);
    currentName = name;
    currentIndex = index;
    currentFile = file;
    valueSnapshot = std::move(snapshot);
}
} // namespace corvane::presets
