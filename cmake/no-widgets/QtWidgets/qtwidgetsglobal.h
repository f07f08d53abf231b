// Placed first on the core library's include path: every Qt Widgets header
// includes this one, so a widget include in the core fails here with a clear
// message instead of building. Widgets belong to QuorvantaKitUI.
#error "The QuorvantaKit core library must not use Qt Widgets; put drawing code in QuorvantaKitUI (Views/ or a UI/ folder)"
