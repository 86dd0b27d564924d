#pragma once
// The column rule of both result table views: the register text, BRP, TSEG1 and
// TSEG2 (each with a filter edit in its header), sample point, bit rate and
// rate difference, all read-only.
inline constexpr char kResultColumnRule[] =
    "{Path=outputstring, Title=Value, Mode=OneWay, Width=0.18, align=middle }\n"
    "{Path=brp,   Title=BRP,   Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=brp_filter }\n"
    "{Path=tseg1, Title=TSEG1, Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=tseg1_filter}\n"
    "{Path=tseg2, Title=TSEG2, Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=tseg2_filter }\n"
    "{Path=smp_point,  Title=SMP, Mode=OneWay, Width=0.14, Converter = converter_smp }\n"
    "{Path=actual_value, Title=Baud, Mode=OneWay, Width=0.18, Converter = converter_baud }\n"
    "{Path=diff_percent, Title=Diff, Mode=OneWay, Width=0.15, Converter = converter_diffpercent }";
