<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BitTimerDlg</name>
    <message>
        <source>波特率计算器</source>
        <translation>BitTimer</translation>
    </message>
    <message>
        <source>设备类型：</source>
        <translation>Dev Type:</translation>
    </message>
    <message>
        <source>计算</source>
        <translation>Calc</translation>
    </message>
    <message>
        <source>输出结果：</source>
        <translation>Result output:</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>时钟：</source>
        <translation>Clock:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>允许误差：</source>
        <translation>Diff:</translation>
    </message>
    <message>
        <source>同步跳转宽度：</source>
        <translation>SJW:</translation>
    </message>
    <message>
        <source>三次采样</source>
        <translation>Triple sample</translation>
    </message>
    <message>
        <source>CAN(FD)波特率推荐设置:</source>
        <translation>CAN(FD) baud recommend settings:</translation>
    </message>
    <message>
        <source>中文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANFD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tseg2 &gt;= sjw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table_bit_timer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table_bit_timer_fd_data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{SetLanguage, Args=zh_CN}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{SetLanguage, Args=en_US}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{devtypeindex_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{devtypes_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{btncalc_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{copy_bit_timer_output_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{group_title_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{$devisfd_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{canclockvalue_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{canclockoptions_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{bauddesired_, Trigger = Changed}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{bauddesiredoptions_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{sjw_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{sjwoptions_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{$devshowsjwplus1_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{match_tseg2gtsjw_rule_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{triplesmp_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{$devsupporttriplesmp_}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{Path=outputstring, Title=Value, Mode=OneWay, Width=0.18, align=middle }
{Path=brp,   Title=BRP,   Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=brp_filter }
{Path=tseg1, Title=TSEG1, Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=tseg1_filter}
{Path=tseg2, Title=TSEG2, Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=tseg2_filter }
{Path=smp_point,  Title=SMP, Mode=OneWay, Width=0.14, Converter = converter_smp }
{Path=actual_value, Title=Baud, Mode=OneWay, Width=0.18, Converter = converter_baud }
{Path=diff_percent, Title=Diff, Mode=OneWay, Width=0.15, Converter = converter_diffpercent }</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{bit_timer_prompt_}</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>SMP</source>
        <translation>SMP</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>Diff</source>
        <translation>Diff</translation>
    </message>
    <message>
        <source>CANFD 仲裁域</source>
        <translation>CANFD Arbitration Field</translation>
    </message>
    <message>
        <source>CANFD 数据域</source>
        <translation>CANFD Data Field</translation>
    </message>
    <message>
        <source>请点击[计算]按钮计算波特率!</source>
        <translation>Please click [Calc] button to get calculate result!</translation>
    </message>
    <message>
        <source>CANFD数据域和仲裁域波特率[分频值(BRP)]不一致!</source>
        <translation>CANFD data baud and arbitration baud must use same [BRP] value!</translation>
    </message>
    <message>
        <source>CANFD数据域和仲裁域波特率[时钟]不一致!</source>
        <translation>CANFD data baud and arbitration baud must use same [CLOCK] !</translation>
    </message>
    <message>
        <source>1.BRP应尽量小,以保证Tq尽可能小,减少误差;
2.CANFD推荐仲裁域BRP&lt;=数据域BRP;
3.SJW应尽量大,尽量保持与TSEG2一致,以提高位宽容忍度;
4.采样点推荐范围:75~87.5%;
   波特率&gt;800kbps时,推荐采样点75%;
   波特率&gt;500kbps时,推荐采样点80%;
   波特率&lt;=500kbps时,推荐采样点87.5%;
5.应尽量保证总线上所有节点采样点一致,CANFD仲裁域和数据域采样点不要求一致;
6.CANFD仲裁域与数据域波特率之比应大于1/8;</source>
        <translation>1.BRP recommend use smaller value to make sure Tq is shorter;
2.CANFD ABIT BRP should not greater than DBIT BRP;
3.SJW recommend use bigger value as TSEG2;
4.SMP recommend value range:75~87.5%;
   baud&gt;800kbps,recommend smp75%;
   baud&gt;500kbps,recommend smp80%;
   baud&lt;=500kbps,recommend smp87.5%;
5.All nodes on same bus use same SMP is recommended;
6.CANFD ABIT to DBIT should greater than 1/8;</translation>
    </message>
    <message>
        <source>波特率必须大于0，没有可列出的设置。</source>
        <translation>The baud rate must be above 0: there is nothing to list.</translation>
    </message>
    <message>
        <source>时钟必须大于0，没有可列出的设置。</source>
        <translation>The clock must be above 0: there is nothing to list.</translation>
    </message>
    <message>
        <source>没有在允许误差内的设置，请放宽允许误差或换一个时钟。</source>
        <translation>No setting within the allowed error: allow a larger error or choose another clock.</translation>
    </message>
</context>
</TS>
