#pragma once

// The platform's control sizes; a button's look can depend on them.
enum class PXControlSize { mini, small, regular, large, extraLarge };
