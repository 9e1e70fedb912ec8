#pragma once

#include <memory>

namespace wf {

class EntityClassRegistry;
class ObjectModel;

// Registers the class of every entity of the document model, once; a new entity class joins here and nowhere
// else, so no context ever meets an entity whose class it cannot make.
void registerDocumentEntityClasses(EntityClassRegistry& registry);
void registerDocumentEntityClasses();

// The document's object model, read from the resources once, with its classes registered in the shared
// registry. Raises when the model resource does not read (a build fault).
std::shared_ptr<const ObjectModel> documentModel();

} // namespace wf
