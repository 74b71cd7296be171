/* Pins the settings record of config/settings.cpp to file offset 4096 of
   the executable: its own section, page-aligned, right after .interp at the
   start of the first loadable segment, so the customization screen can
   rewrite it in the program file at a fixed offset. Added to the default
   link script with INSERT. */
SECTIONS
{
  .bexlor_settings ALIGN(4096) : { KEEP(*(.bexlor_settings)) }
}
INSERT AFTER .interp;
ASSERT(SIZEOF(.bexlor_settings) == 512, "the settings record must be one 512-byte record");
