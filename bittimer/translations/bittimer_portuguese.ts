<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT" sourcelanguage="zh_CN">
<context>
    <name>BitTimerDlg</name>
    <message>
        <source>波特率计算器</source>
        <translation>Calculadora de taxa de transmissão</translation>
    </message>
    <message>
        <source>设备类型：</source>
        <translation>Tipo de equipamento:</translation>
    </message>
    <message>
        <source>计算</source>
        <translation>Calcular</translation>
    </message>
    <message>
        <source>输出结果：</source>
        <translation>Resultado de saída:</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Cópia de</translation>
    </message>
    <message>
        <source>时钟：</source>
        <translation>Relógio:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Taxa de transmissão:</translation>
    </message>
    <message>
        <source>允许误差：</source>
        <translation>Erro permitido:</translation>
    </message>
    <message>
        <source>同步跳转宽度：</source>
        <translation>Largura do salto sincronizado:</translation>
    </message>
    <message>
        <source>三次采样</source>
        <translation>Amostragem tripla</translation>
    </message>
    <message>
        <source>CAN(FD)波特率推荐设置:</source>
        <translation>Configurações recomendadas da taxa de transmissão CAN(FD):</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinês</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>CANFD 仲裁域</source>
        <translation>Domínio de Arbitragem CANFD</translation>
    </message>
    <message>
        <source>CANFD 数据域</source>
        <translation>Campo de dados CANFD</translation>
    </message>
    <message>
        <source>请点击[计算]按钮计算波特率!</source>
        <translation>Por favor, clique no botão [Calcular] para calcular a taxa de transmissão!</translation>
    </message>
    <message>
        <source>CANFD数据域和仲裁域波特率[分频值(BRP)]不一致!</source>
        <translation>A taxa de transmissão [valor de divisão de frequência (BRP)] do campo de dados CANFD e do campo de arbitragem são inconsistentes!</translation>
    </message>
    <message>
        <source>CANFD数据域和仲裁域波特率[时钟]不一致!</source>
        <translation>Campo de dados CANFD e taxa de transmissão do campo de arbitragem [relógio] inconsistente!</translation>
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
        <translation>1. BRP deve ser o menor possível para garantir que Tq seja o menor possível e reduzir erros;
2. O CANFD recomenda o domínio de arbitragem BRP &lt;= domínio de dados BRP;
3. SJW deve ser o maior possível e tentar mantê-lo consistente com TSEG2 para melhorar a tolerância de largura de bits;
4. Faixa recomendada de pontos de amostragem: 75~87,5%;
    Quando a taxa de transmissão é &gt;800kbps, o ponto de amostragem recomendado é 75%;
    Quando a taxa de transmissão é &gt;500kbps, o ponto de amostragem recomendado é 80%;
    Quando a taxa de transmissão é inferior a 500kbps, o ponto de amostragem recomendado é de 87,5%;
5. Deve ser assegurado que os pontos de amostragem de todos os nós no barramento sejam consistentes, e os pontos de amostragem do domínio de arbitragem CANFD e domínio de dados não precisam ser consistentes;
6. A proporção do domínio de arbitragem CANFD para a taxa de transmissão do domínio de dados deve ser maior que 1/8;</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>SMP</source>
        <translation>Amostra</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Taxa</translation>
    </message>
    <message>
        <source>Diff</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>波特率必须大于0，没有可列出的设置。</source>
        <translation>A taxa de transmissão deve ser maior que 0: não há nada a listar.</translation>
    </message>
    <message>
        <source>时钟必须大于0，没有可列出的设置。</source>
        <translation>O relógio deve ser maior que 0: não há nada a listar.</translation>
    </message>
    <message>
        <source>没有在允许误差内的设置，请放宽允许误差或换一个时钟。</source>
        <translation>Nenhuma configuração dentro do erro permitido: aumente o erro permitido ou escolha outro relógio.</translation>
    </message>
</context>
</TS>
