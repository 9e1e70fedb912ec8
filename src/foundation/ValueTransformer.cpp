/*
 * Gives transformers that undo themselves a ready-made reverse: once reversal is allowed, the
 * forward transformation is simply applied a second time.
 */
#include "foundation/ValueTransformer.h"

#include "platform/core/Exception.h"

namespace wf {

QVariant ValueTransformer::reverseTransformedValue(const QVariant& value) const {
    if (!allowsReverseTransformation())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Value transformer does not support reverse transformation."));
    return transformedValue(value);
}

} // namespace wf
