namespace dorvika::platform {

// Desktops keep this setting in places of their own (GNOME in dconf); none is read here.
bool systemAnimationsDisabled()
{
    return false;
}

} // namespace dorvika::platform
