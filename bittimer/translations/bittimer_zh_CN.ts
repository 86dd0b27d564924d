<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>BitTimerDlg</name>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Value</source>
        <translation>寄存器值</translation>
    </message>
    <message>
        <source>SMP</source>
        <translation>采样点</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Diff</source>
        <translation>误差</translation>
    </message>
</context>
</TS>
